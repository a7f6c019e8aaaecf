// The table generator: the known longest wins, positions whose values are
// plain on the board, the bytes of the small tables, and the files it
// writes read back through registration and the cache, raw and compressed.
#include "tablebases/tbgen.h"

#include "tb_checksums.h"
#include "tb_consistency.h"
#include "tb_files.h"

using namespace tbfiles;

namespace {

// The table value probeTableValue gives for a stored byte.
int tableValueOf(int8_t c) {
  if (c == 0) return 0;
  if (c == 127) return tbValueUnknown;
  if (c == -127) return -32640;
  if (c == -128) return 32640;
  return c > 0 ? c + 32640 : c - 32640;
}

class Generator : public TablebaseFiles {
 protected:
  static TableGenerator& generator() {
    static TableGenerator g;
    return g;
  }
  void generate(const std::string& name) {
    std::string error;
    ASSERT_TRUE(generator().generate(name, error)) << error;
  }
  // Probes a position (FEN) through the files of the directory.
  int score(const char* fen, int side) {
    EXPECT_TRUE(parseFen(fen)) << fen;
    int s = 0;
    EXPECT_EQ(probeTablebase(&mainContext(), 0, side, &s), 1) << fen;
    return s;
  }
};

TEST_F(Generator, LongestWinsOfThreeMen) {
  generate("kqk");
  generate("krk");
  generate("kpk");
  EXPECT_EQ(generator().longestWin(rowOf("kqk"), 0), 10);
  EXPECT_EQ(generator().longestWin(rowOf("krk"), 0), 16);
  EXPECT_EQ(generator().longestWin(rowOf("kpk"), 0), 28);
  // The bare king never wins.
  EXPECT_EQ(generator().longestWin(rowOf("kqk"), 1), 0);
  EXPECT_EQ(generator().longestWin(rowOf("kpk"), 1), 0);
}

TEST_F(Generator, EveryValueFollowsFromTheMoves) {
  for (const char* name : {"kqk", "krk", "kpk", "knk"}) {
    generate(name);
    EXPECT_EQ(tbtest::inconsistentEntries(generator(), name, 3000, 7), 0) << name;
  }
}

// The bytes every table of three men and a few of four (two like men, two
// like sides, bishop and knight) had when the generator's output was
// fixed.
TEST_F(Generator, SmallTablesKeepTheirBytes) {
  for (const char* name : {"kqk", "krk", "kbk", "knk", "kpk", "knnk", "kbbk", "krkr", "kbnk"}) {
    generate(name);
    tbtest::expectRecordedBytes(generator(), name);
  }
}

TEST_F(Generator, UnknownAndTooLargeTablesAreRefused) {
  std::string error;
  EXPECT_FALSE(generator().generate("kxk", error));
  EXPECT_FALSE(generator().generate("kppkp", error));
  EXPECT_NE(error.find("four men"), std::string::npos);
}

TEST_F(Generator, FilesReadBackThroughTheProbe) {
  generate("kqk");
  generate("kpk");
  std::string error;
  ASSERT_TRUE(generator().write(rowOf("kqk"), dir_, true, false, error)) << error;
  ASSERT_TRUE(generator().write(rowOf("kpk"), dir_, true, false, error)) << error;
  EXPECT_EQ(fs::file_size(file("kqk.nbw")), 25629u);
  EXPECT_EQ(fs::file_size(file("kqk.nbb")), 28644u);
  ASSERT_EQ(initTablebases(dir_.c_str()), 3);
  CacheMemory cache(1 << 20);
  const int mateNow = -65536, mateInOne = 65534;
  // Black mated on the board; White mates with the next move; stalemate.
  EXPECT_EQ(score("k7/1Q6/2K5/8/8/8/8/8 b - - 0 1", kBlack), mateNow);
  EXPECT_EQ(score("k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", kWhite), mateInOne);
  EXPECT_EQ(score("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", kBlack), 0);
  // Black's king takes the undefended queen.
  EXPECT_EQ(score("8/8/8/8/8/2k5/2Q5/6K1 b - - 0 1", kBlack), 0);
  // Colours reversed: Black's queen mates.
  EXPECT_EQ(score("8/8/8/8/8/2k5/1q6/K7 w - - 0 1", kWhite), mateNow);
  // K+P: the rook pawn with the defending king in front draws, a pawn with
  // its king ahead on the sixth rank wins.
  EXPECT_EQ(score("k7/8/8/8/8/8/P7/K7 w - - 0 1", kWhite), 0);
  EXPECT_GT(score("3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", kWhite), 65136);
  // Black's pawn, the White king in time to take it on its queening square.
  EXPECT_EQ(score("4k3/8/8/8/8/8/4p3/2K5 w - - 0 1", kWhite), 0);
}

TEST_F(Generator, CompressedFilesHoldTheSameValues) {
  generate("kpk");
  std::string error;
  ASSERT_TRUE(generator().write(rowOf("kpk"), dir_, false, true, error)) << error;
  EXPECT_FALSE(fs::exists(file("kpk.nbw")));
  ASSERT_EQ(initTablebases(dir_.c_str()), 3);
  ASSERT_NE(tablebaseState.tablebaseRuntime[rowOf("kpk")].decoder[1][0], nullptr);
  CacheMemory cache(4 * 8284);
  const int row = rowOf("kpk");
  for (int side = 0; side < 2; ++side) {
    const std::vector<int8_t>& bytes = generator().bytes(row, side);
    ASSERT_EQ(bytes.size(), tablebaseDescriptors[row].m_rgcbLength[side]);
    int wrong = 0;
    for (uint64_t i = 0; i < bytes.size(); ++i) wrong += probeTableValue(row, side, i) != tableValueOf(bytes[i]);
    EXPECT_EQ(wrong, 0) << side;
  }
}

}  // namespace
