// The generator's longest wins of the four-men endings with two minor
// pieces, the bytes of every table of three and four men, and (given an
// earlier generator program in TOLVANE_REFERENCE_TBGEN) the files of both
// compared byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "tablebases/egtb_index.h"
#include "tablebases/tbgen.h"
#include "tb_checksums.h"
#include "tb_consistency.h"

namespace {

int rowNamed(const char* name) {
  for (int i = 1; i < cTb; ++i)
    if (!std::strcmp(tablebaseDescriptors[i].name, name)) return i;
  return 0;
}

TEST(GeneratorSlow, LongestWinsOfTwoMinorPieces) {
  TableGenerator generator;
  std::string error;
  ASSERT_TRUE(generator.generate("kbbk", error)) << error;
  ASSERT_TRUE(generator.generate("kbnk", error)) << error;
  EXPECT_EQ(generator.longestWin(rowNamed("kbbk"), 0), 19);
  EXPECT_EQ(generator.longestWin(rowNamed("kbnk"), 0), 33);
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kbnk", 20000, 3), 0);
}

TEST(GeneratorSlow, PawnsOnBothSidesWithEnPassant) {
  TableGenerator generator;
  std::string error;
  ASSERT_TRUE(generator.generate("kpkp", error)) << error;
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kpkp", 20000, 5), 0);
  // The loser's men can capture and promote here.
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kqkp", 5000, 6), 0);
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kqkq", 5000, 8), 0);
}

// Every table of three and four men, in one generator (the smaller
// tables are made once on the way to the larger).
TableGenerator& everyTable() {
  static TableGenerator generator;
  static bool done = false;
  if (!done) {
    for (const tbtest::TableChecksum& c : tbtest::kTableChecksums) {
      std::string error;
      EXPECT_TRUE(generator.generate(c.name, error)) << error;
    }
    done = true;
  }
  return generator;
}

TEST(GeneratorSlow, EveryTableKeepsItsBytes) {
  for (const tbtest::TableChecksum& c : tbtest::kTableChecksums) tbtest::expectRecordedBytes(everyTable(), c);
}

TEST(GeneratorSlow, FilesEqualThoseOfTheReferenceGenerator) {
  const char* reference = std::getenv("TOLVANE_REFERENCE_TBGEN");
  if (!reference || !*reference) GTEST_SKIP() << "TOLVANE_REFERENCE_TBGEN names no generator program";
  TempDirectory dir("tolvane-tbgen-reference");
  std::vector<std::string> args = {dir.path.string()};
  for (const tbtest::TableChecksum& c : tbtest::kTableChecksums) args.push_back(c.name);
  EngineProcess run(reference, args, dir.path.string());
  ASSERT_EQ(run.exitCode(3600 * 1000), 0);
  for (const tbtest::TableChecksum& c : tbtest::kTableChecksums) {
    const int row = rowNamed(c.name);
    for (int side = 0; side < (c.black ? 2 : 1); ++side) {
      const std::string file = (dir.path / (std::string(c.name) + (side == 0 ? ".nbw" : ".nbb"))).string();
      std::ifstream in(file, std::ios::binary);
      const std::vector<char> theirs{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const std::vector<int8_t>& ours = everyTable().bytes(row, side);
      EXPECT_TRUE(theirs.size() == ours.size() && std::memcmp(theirs.data(), ours.data(), ours.size()) == 0)
          << file;
    }
  }
}

}  // namespace
