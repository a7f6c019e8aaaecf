// Registration: file names, directory lists, extents, size checks and the
// fatal messages of broken files.
#include <unistd.h>

#include "board/edition.h"
#include "tablebases/tbencode.h"
#include "tb_files.h"

using namespace tbfiles;

namespace {

// The checks read the global tablebaseState, which initTablebases fills. A test therefore writes
// its files first, registers the directory, and registers again after changing a file.
class Registration : public TablebaseFiles {
 protected:
  // Gives the path the last registration stored for this side and extent, or null where it found
  // no file. An unsplit side uses extent 0.
  const char* pathOf(const std::string& name, int side, int extent = 0) {
    return tablebaseState.tablebaseRuntime[rowOf(name)].path[side][extent];
  }
  // Creates a sparse file with one byte per entry, so it suits only tables of 8-bit entries whose
  // side is a single file. An empty directory means the fixture's own.
  void writeTable(const std::string& name, int side, const std::string& directory = "") {
    const int row = rowOf(name);
    writeSparse((directory.empty() ? dir_ : directory) + "/" + name + (side == 0 ? ".nbw" : ".nbb"),
                tablebaseDescriptors[row].m_rgcbLength[side]);
  }
};

// Runs a registration whose "*** " line goes to standard output; the death
// test matches standard error, so the child sends one to the other.
#define EXPECT_FATAL_LINE(statement, pattern) \
  EXPECT_EXIT({ dup2(2, 1); statement; }, ::testing::ExitedWithCode(1), pattern)

// Files pile up in one directory and each call registers it afresh, so the result follows the
// largest table present: kpk gives 3, then kbnk gives 4 although only its Black side exists.
TEST_F(Registration, LargestTableGivesTheNumberOfMen) {
  EXPECT_EQ(initTablebases(dir_.c_str()), 0);
  writeTable("kpk", 0);
  EXPECT_EQ(initTablebases(dir_.c_str()), 3);
  writeTable("kbnk", 1);
  EXPECT_EQ(initTablebases(dir_.c_str()), 4);
  writeTable("kppkp", 0);
  EXPECT_EQ(initTablebases(dir_.c_str()), 5);
  writeTable("knnknn", 0);
  EXPECT_EQ(initTablebases(dir_.c_str()), 6);
  EXPECT_STREQ(pathOf("knnknn", 0), file("knnknn.nbw").c_str());
  // Null drops every registration.
  EXPECT_EQ(initTablebases(nullptr), 0);
  EXPECT_EQ(pathOf("kpk", 0), nullptr);
  EXPECT_EQ(tablebaseState.tablebaseRuntime[rowOf("kpk")].buckets[0], nullptr);
}

TEST_F(Registration, EachSideOnItsOwn) {
  writeTable("kpk", 0);
  writeTable("knkn", 0);
  writeTable("knkn", 1);  // a table of like men has only the White file
  EXPECT_EQ(initTablebases(dir_.c_str()), 4);
  EXPECT_NE(pathOf("kpk", 0), nullptr);
  EXPECT_EQ(pathOf("kpk", 1), nullptr);
  // The buckets are kept per side and go with the path: set for the side that has a file, null for
  // the other.
  EXPECT_NE(tablebaseState.tablebaseRuntime[rowOf("kpk")].buckets[0], nullptr);
  EXPECT_EQ(tablebaseState.tablebaseRuntime[rowOf("kpk")].buckets[1], nullptr);
  EXPECT_NE(pathOf("knkn", 0), nullptr);
  EXPECT_EQ(pathOf("knkn", 1), nullptr);
}

// The search runs per side, not per table. With kpk's White file in both directories and its Black
// file only in the second, the two sides end up with paths from different directories.
TEST_F(Registration, FirstDirectoryOfTheListWins) {
  const std::string second = makeTempDir("tb2");
  writeTable("kpk", 0);
  writeTable("kpk", 0, second);
  writeTable("kpk", 1, second);
  writeTable("krk", 1, second);
  for (const char* separator : {";", ","}) {
    const std::string list = dir_ + separator + second;
    EXPECT_EQ(initTablebases(list.c_str()), 3);
    EXPECT_STREQ(pathOf("kpk", 0), file("kpk.nbw").c_str());
    EXPECT_STREQ(pathOf("kpk", 1), (second + "/kpk.nbb").c_str());
    EXPECT_STREQ(pathOf("krk", 1), (second + "/krk.nbb").c_str());
  }
  fs::remove_all(second);
}

TEST_F(Registration, EmptyEntryAndDriveRootsMeanTheCurrentDirectory) {
  writeTable("kqk", 0);
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  // Each list must lead to the bare name "kqk.nbw" with no directory before it. In the first list
  // the empty entry lies between the two semicolons, and the directories around it do not exist.
  for (const char* list : {"/nonexistent;;/nonexistent", "C:\\", "c:", ".\\"}) {
    EXPECT_EQ(initTablebases(list), 3) << list;
    EXPECT_STREQ(pathOf("kqk", 0), "kqk.nbw") << list;
  }
  // The working directory belongs to the whole process, so it is put back for later tests. The
  // loop uses EXPECT, not ASSERT, so a failed check still reaches this line.
  fs::current_path(here);
}

TEST_F(Registration, BackslashesSeparateDirectories) {
  fs::create_directory(dir_ + "/tb");
  writeTable("kqk", 0, dir_ + "/tb");
  const std::string windows = dir_ + "\\tb\\";
  // The registered path comes out with forward slashes, and the trailing backslash adds no second
  // separator before the file name.
  EXPECT_EQ(initTablebases(windows.c_str()), 3);
  EXPECT_STREQ(pathOf("kqk", 0), (dir_ + "/tb/kqk.nbw").c_str());
}

TEST_F(Registration, SplitSidesRegisterTheirExtentsInOrder) {
  // krbkbn side 0: 5644742400 entries, extents of 2^31 bytes, the last one
  // holding the rest; extent 1 missing stops the search after extent 0.
  const int row = rowOf("krbkbn");
  const uint64_t full = uint64_t(1) << 31;
  ASSERT_EQ(extentCount(tablebaseDescriptors[row], 0), 3);
  writeSparse(file("krbkbn.0.nbw"), full);
  // The rest is 5644742400 - 2 * 2147483648 = 1349775104 bytes.
  writeSparse(file("krbkbn.2.nbw"), tablebaseDescriptors[row].m_rgcbLength[0] % full);
  // Extent 0 alone is enough for the table to count as six men.
  EXPECT_EQ(initTablebases(dir_.c_str()), 6);
  EXPECT_NE(pathOf("krbkbn", 0, 0), nullptr);
  EXPECT_EQ(pathOf("krbkbn", 0, 1), nullptr);
  EXPECT_EQ(pathOf("krbkbn", 0, 2), nullptr);
  // Filling the gap lets the next registration reach extent 2, which was on disk all along.
  writeSparse(file("krbkbn.1.nbw"), full);
  EXPECT_EQ(initTablebases(dir_.c_str()), 6);
  EXPECT_STREQ(pathOf("krbkbn", 0, 2), file("krbkbn.2.nbw").c_str());
}

TEST_F(Registration, SixteenBitSidesHaveExtentsOfHalfTheEntries) {
  // krnkbn has 16-bit entries: extents of 2^30 entries, six of them.
  const int row = rowOf("krnkbn");
  ASSERT_EQ(extentCount(tablebaseDescriptors[row], 0), 6);
  for (int e = 0; e < 6; ++e) writeSparse(file("krnkbn." + std::to_string(e) + ".nbw"), 1000);  // never size-checked
  EXPECT_EQ(initTablebases(dir_.c_str()), 6);
  // As the search stops at the first missing extent, a path for extent 5 shows that the five
  // before it were found too.
  EXPECT_STREQ(pathOf("krnkbn", 0, 5), file("krnkbn.5.nbw").c_str());
}

TEST_F(Registration, WrongSizeEndsTheProcess) {
  writeSparse(file("kpk.nbw"), 81663);
  // The three numbers are the size of a full extent, the size of the last one and the size found.
  // For an unsplit side the first two are equal.
  const std::string expected = "\\*\\*\\* " + file("kpk.nbw") + " corrupted 81664 81664 81663\n";
  EXPECT_FATAL_LINE(initTablebases(dir_.c_str()), expected);
}

TEST_F(Registration, WrongSplitExtentNamesFullAndRest) {
  // Raw sides of 2^31 entries or more are not measured; a compressed
  // extent tells its entry count in its header.
  const int row = rowOf("krbkbn");
  const uint64_t rest = tablebaseDescriptors[row].m_rgcbLength[0] % (uint64_t(1) << 31);
  writeSparse(file("krbkbn.0.nbw"), 4096);
  EXPECT_EQ(initTablebases(dir_.c_str()), 6);
  // A raw file is taken before a compressed one, so it has to go or the compressed extent would
  // not be opened.
  fs::remove(file("krbkbn.0.nbw"));
  const std::vector<uint8_t> plain(4096, 0);
  writeBytes(file("krbkbn.0.nbw.emd"), encodeCompressedTable(plain.data(), plain.size()));
  const std::string expected = "\\*\\*\\* " + file("krbkbn.0.nbw.emd") + " corrupted 2147483648 " +
                               std::to_string(rest) + " 4096\n";
  EXPECT_FATAL_LINE(initTablebases(dir_.c_str()), expected);
}

TEST_F(Registration, CheckTableSizeAcceptsFullAndRestOfASplitSide) {
  const int row = rowOf("krbkbn");
  const uint64_t full = uint64_t(1) << 31;
  // A fitting size simply returns and a wrong one exits the process, so these calls need no
  // assertion around them.
  checkTableSize(row, 0, full, "x");
  checkTableSize(row, 0, tablebaseDescriptors[row].m_rgcbLength[0] % full, "x");
  checkTableSize(rowOf("kpk"), 1, 84012, "x");
  EXPECT_FATAL_LINE(checkTableSize(rowOf("kpk"), 1, 84013, "kpk.nbb"), "\\*\\*\\* kpk.nbb corrupted 84012 84012 84013\n");
}

TEST_F(Registration, OlderEditionsLookAtFiveMenAtMost) {
  writeTable("kppkp", 0);
  writeTable("knnknn", 0);
  // The edition is a global read during registration. It is set back right after the call because
  // other tests here expect six men to be found.
  edition = Edition::Tolvane6;
  const int men = initTablebases(dir_.c_str());
  edition = Edition::DeepTolvane7;
  EXPECT_EQ(men, 5);
  EXPECT_EQ(pathOf("knnknn", 0), nullptr);
}

TEST_F(Registration, AnUnreadableCompressedFileEndsTheProcess) {
  // Forty bytes are fewer than the 64 of the banner that starts an encoded file, so reading fails
  // before there is a header to check.
  writeBytes(file("kpk.nbw.emd"), std::vector<uint8_t>(40, 'x'));
  const std::string expected = "\\*\\*\\* Unable to read " + file("kpk.nbw.emd") + " - read error\n";
  EXPECT_FATAL_LINE(initTablebases(dir_.c_str()), expected);
}

}  // namespace

namespace {

class CompressedRegistration : public Registration {
 protected:
  // The size given is the unpacked one, which registration compares with the side's length. The
  // full file name is passed so that tests can try different name forms.
  void writeCompressed(const std::string& fileName, uint64_t bytes) {
    const std::vector<uint8_t> plain(bytes, 0);
    writeBytes(file(fileName), encodeCompressedTable(plain.data(), plain.size()));
  }
};

TEST_F(CompressedRegistration, EveryNameForm) {
  for (const char* form : {"kpk.nbw.emd", "kpk_nbw.emd", "kpk_nbw_emd", "kpknbw.emd"}) {
    writeCompressed(form, 81664);
    // The counter runs on across registrations, so it is compared with its value just before the
    // call.
    const int before = tablebaseState.tbCompressedFiles;
    EXPECT_EQ(initTablebases(dir_.c_str()), 3) << form;
    EXPECT_STREQ(pathOf("kpk", 0), file(form).c_str());
    EXPECT_NE(tablebaseState.tablebaseRuntime[rowOf("kpk")].decoder[0][0], nullptr);
    EXPECT_EQ(tablebaseState.tbCompressedFiles, before + 1);
    EXPECT_NE(tablebaseState.decodeBlockPool[0], nullptr);
    EXPECT_NE(tablebaseState.decodeBlockPool[1], nullptr);
    // Removed so that the next form has to be found by itself.
    fs::remove(file(form));
  }
}

TEST_F(CompressedRegistration, ShortFormsOnlyWhereTheyFit) {
  // Six men: no "kpknbw.emd" form; split sides: no "_nbw" forms.
  writeCompressed("knnknnnbw.emd", 1000);
  writeCompressed("krbkbn.0_nbw.emd", 1000);
  EXPECT_EQ(initTablebases(dir_.c_str()), 0);
  // A raw file is taken before a compressed one.
  writeSparse(file("kpk.nbw"), 81664);
  writeCompressed("kpk.nbw.emd", 81664);
  EXPECT_EQ(initTablebases(dir_.c_str()), 3);
  EXPECT_STREQ(pathOf("kpk", 0), file("kpk.nbw").c_str());
  EXPECT_EQ(tablebaseState.tablebaseRuntime[rowOf("kpk")].decoder[0][0], nullptr);
}

TEST_F(CompressedRegistration, BrokenFilesEndTheProcess) {
  // This file is sound but unpacks to one byte too few, so the size check stops it. The second one
  // has the right length and fails on its header.
  writeCompressed("kpk.nbw.emd", 81663);
  EXPECT_FATAL_LINE(initTablebases(dir_.c_str()),
                    "\\*\\*\\* " + file("kpk.nbw.emd") + " corrupted 81664 81664 81663\n");
  const std::vector<uint8_t> plain(81664, 0);
  std::vector<uint8_t> image = encodeCompressedTable(plain.data(), plain.size());
  image[90] ^= 1;  // inside the header: the checksum no longer fits
  writeBytes(file("kpk.nbw.emd"), image);
  EXPECT_FATAL_LINE(initTablebases(dir_.c_str()), "\\*\\*\\* Unable to read " + file("kpk.nbw.emd") + " - file broken\n");
}

}  // namespace

namespace {

// A compressed file of one stored block of 100 bytes in blocks of 2^12
// bytes, built from the format: the banner of an encoded file, the fixed
// header, the lengths and distances in 12 bits each, an all-zero code and
// the header checksum.
std::vector<uint8_t> fileWithBlocksOf4096() {
  const std::vector<uint8_t> plain(100, 0);
  const std::vector<uint8_t> encoded = encodeCompressedTable(plain.data(), plain.size());
  std::vector<uint8_t> f(encoded.begin(), encoded.begin() + 64);
  // 64 banner bytes, 4 for this length, 12 fixed, 8 zero, 39 for 26 values of 12 bits, 1 for the
  // code and 4 for the checksum make 132.
  const uint32_t header = 132;
  for (int i = 3; i >= 0; --i) f.push_back(static_cast<uint8_t>(header >> (8 * i)));
  for (uint8_t b : {0, 0, 12, 24, 0, 0, 0, 1, 0x00, 0x40, 0x01, 0xF5}) f.push_back(b);
  for (int i = 0; i < 8; ++i) f.push_back(0);
  std::vector<int> values = {100, 100};
  for (int d = 1; d <= 24; ++d) values.push_back(d);
  uint32_t acc = 0;
  int bits = 0;
  for (int v : values) {
    // Packs high bits first. The first 100 (0x064) writes 0x06 and keeps 4; the second makes
    // 0x4064 and writes 0x40, 0x64. An even number of values leaves no bits over.
    acc = acc << 12 | static_cast<uint32_t>(v);
    bits += 12;
    while (bits >= 8) {
      f.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      bits -= 8;
      // Drops the bits already written, so at most four remain and the next shift by 12 cannot
      // overflow.
      acc &= (1u << bits) - 1;
    }
  }
  f.push_back(0x80);  // every code length 0
  // The sum covers all bytes so far, banner included, so it must be taken after the last header
  // field and before the block is appended.
  const uint32_t sum = blockChecksum(f.data(), f.size());
  for (int i = 3; i >= 0; --i) f.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  EXPECT_EQ(f.size(), header);
  f.insert(f.end(), plain.begin(), plain.end());
  return f;
}

TEST_F(Registration, OnlyBlocksOf8192BytesAreRead) {
  writeBytes(file("kpk.nbw.emd"), fileWithBlocksOf4096());
  // The 100 bytes would not fit kpk either, so this message shows that the block size is checked
  // before the table size.
  EXPECT_FATAL_LINE(initTablebases(dir_.c_str()),
                    "\\*\\*\\* " + file("kpk.nbw.emd") + ": Unsupported block size 4096\n");
}

}  // namespace
