// The probe: which table side and calculator a position asks for, the
// lists and `invert` it passes, and the scores of the stored values.
#include <vector>

#include "tb_files.h"

using namespace tbfiles;

namespace {

struct Call {
  SquareList first, second;
  int32_t sqEnP, invert;
  int fn;  // which of the row's two calculators
};
std::vector<Call> calls;
uint64_t answer = 100;

template <int Fn>
uint64_t recording(const SquareList* first, const SquareList* second, int32_t sqEnP, int32_t invert) {
  calls.push_back({*first, *second, sqEnP, invert, Fn});
  return answer;
}

// Registers the given sides' files (zero except for one marker byte per
// side at the answered index) and replaces the row's calculators by
// recording ones for the test.
class Probe : public TablebaseFiles {
 protected:
  void SetUp() override {
    TablebaseFiles::SetUp();
    calls.clear();
    answer = 100;
  }
  void TearDown() override {
    for (auto& [row, saved] : savedFns) {
      tablebaseDescriptors[row].indexFn[0] = saved.first;
      tablebaseDescriptors[row].indexFn[1] = saved.second;
    }
    savedFns.clear();
    TablebaseFiles::TearDown();
  }
  void table(const std::string& name, std::vector<int> sides, uint8_t marker0 = 0, uint8_t marker1 = 0) {
    const int row = rowOf(name);
    for (int side : sides)
      writeSparse(file(name + (side == 0 ? ".nbw" : ".nbb")), tablebaseDescriptors[row].m_rgcbLength[side],
                  {{answer, side == 0 ? marker0 : marker1}});
    savedFns.push_back({row, {tablebaseDescriptors[row].indexFn[0], tablebaseDescriptors[row].indexFn[1]}});
    tablebaseDescriptors[row].indexFn[0] = &recording<0>;
    tablebaseDescriptors[row].indexFn[1] = &recording<1>;
  }
  int probe(const char* fen, int side, int& score) {
    EXPECT_TRUE(parseFen(&mainContext(), fen)) << fen;
    score = -1;
    return probeTablebase(&mainContext(), 0, side, &score);
  }

  std::vector<std::pair<int, std::pair<IndexFunction, IndexFunction>>> savedFns;
};

TEST_F(Probe, SidesListsAndInvert) {
  table("krk", {0, 1}, 1, 2);
  table("knkn", {0});
  ASSERT_EQ(initTablebases(dir_.c_str()), 4);
  CacheMemory cache(1 << 20);
  int score;

  // White's rook, White to move: the first-named side is to move.
  ASSERT_EQ(probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", kWhite, score), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fn, 0);
  EXPECT_EQ(calls[0].invert, 0);
  EXPECT_EQ(calls[0].sqEnP, noEnPassant);
  EXPECT_EQ(calls[0].first.sq[kSlotRook], 9);   // b2
  EXPECT_EQ(calls[0].first.sq[kSlotKing], 0);   // a1
  EXPECT_EQ(calls[0].second.sq[kSlotKing], 35); // d5
  EXPECT_EQ(score, 2 * (1 + 32640) + 2);

  // Black to move: the second list's side, its own file.
  ASSERT_EQ(probe("8/8/8/3k4/8/8/1R6/K7 b - - 0 1", kBlack, score), 1);
  EXPECT_EQ(calls.back().fn, 1);
  EXPECT_EQ(score, 2 * (2 + 32640) + 2);

  // Black holds the rook and is to move: Black's men first, ranks
  // mirrored, table side 0.
  ASSERT_EQ(probe("k7/1r6/8/8/3K4/8/8/8 b - - 0 1", kBlack, score), 1);
  EXPECT_EQ(calls.back().fn, 0);
  EXPECT_EQ(calls.back().invert, 1);
  EXPECT_EQ(calls.back().first.sq[kSlotRook], 49);  // b7, real coordinates
  EXPECT_EQ(calls.back().first.sq[kSlotKing], 56);  // a8
  EXPECT_EQ(calls.back().second.sq[kSlotKing], 27); // d4
  EXPECT_EQ(score, 2 * (1 + 32640) + 2);

  // Like men, Black to move: the second calculator, the White file.
  calls.clear();
  ASSERT_EQ(probe("8/8/2n5/3k4/8/8/1N6/K7 b - - 0 1", kBlack, score), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fn, 1);
  EXPECT_EQ(calls[0].first.sq[kSlotKnight], 9);
  EXPECT_EQ(calls[0].second.sq[kSlotKnight], 42);
  EXPECT_EQ(score, 0);  // a stored draw is a result
}

TEST_F(Probe, LikeMenInAscendingSquareOrder) {
  table("kbbk", {0});
  ASSERT_EQ(initTablebases(dir_.c_str()), 4);
  CacheMemory cache(1 << 20);
  int score;
  ASSERT_EQ(probe("8/8/8/3k4/8/8/1B6/KB6 w - - 0 1", kWhite, score), 1);
  EXPECT_EQ(calls.back().first.sq[kSlotBishop], 1);      // b1
  EXPECT_EQ(calls.back().first.sq[kSlotBishop + 1], 9);  // b2
}

TEST_F(Probe, EnPassantSquareOfThePly) {
  table("kpkp", {0, 1});
  ASSERT_EQ(initTablebases(dir_.c_str()), 4);
  CacheMemory cache(1 << 20);
  int score;
  // Both readings of the material fit; the colours reversed are entered
  // last, so Black's men come first and Black to move is table side 0.
  ASSERT_EQ(probe("8/8/8/k7/3pP3/8/8/K7 b - e3 0 1", kBlack, score), 1);
  EXPECT_EQ(calls.back().sqEnP, 20);  // e3
  EXPECT_EQ(calls.back().fn, 0);
  EXPECT_EQ(calls.back().invert, 1);
  EXPECT_EQ(calls.back().first.sq[kSlotPawn], 27);  // d4
}

TEST_F(Probe, NoTableNoFileNoEntry) {
  table("krk", {0});
  ASSERT_EQ(initTablebases(dir_.c_str()), 3);
  CacheMemory cache(1 << 20);
  int score;
  // The side without a file: nothing, and no calculator is asked.
  EXPECT_EQ(probe("8/8/8/3k4/8/8/1R6/K7 b - - 0 1", kBlack, score), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(score, -1);
  // Materials without a table: four pawns of one colour, and more men
  // than any table holds (nothing is written past a list).
  EXPECT_EQ(probe("8/8/8/3k4/8/PPPP4/8/K7 w - - 0 1", kWhite, score), 0);
  EXPECT_EQ(probe("8/8/8/3k4/8/PPP5/RR6/K7 w - - 0 1", kWhite, score), 0);
  EXPECT_EQ(probe("7k/8/8/8/8/8/1RRR4/K2RR3 w - - 0 1", kWhite, score), 0);
  EXPECT_TRUE(calls.empty());
  // An entry number at or past the side's length is no entry.
  answer = tablebaseDescriptors[rowOf("krk")].m_rgcbLength[0];
  EXPECT_EQ(probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", kWhite, score), 0);
  // With the cache off nothing is read.
  answer = 100;
  setTablebaseCache(nullptr, 0);
  EXPECT_EQ(probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", kWhite, score), 0);
}

TEST_F(Probe, StoredBytesBecomeScores) {
  // stored byte -> table value -> score (0 = no result)
  struct Case {
    uint8_t stored;
    int result, score;
  };
  const Case cases[] = {
      {0, 1, 0},
      {126, 1, 2 * 32766 + 2},           // mate with the next move: 65534
      {1, 1, 2 * 32641 + 2},
      {127, 0, -1},                      // unknown
      {uint8_t(-1), 1, 2 * -32641 - 4},
      {uint8_t(-126), 1, 2 * -32766 - 4},  // mated on the board: -65536
      {uint8_t(-127), 1, 2 * -32640 - 4},
      {uint8_t(-128), 1, 2 * 32640 + 2},
  };
  for (const Case& c : cases) {
    table("kqk", {0}, c.stored);
    ASSERT_EQ(initTablebases(dir_.c_str()), 3);
    CacheMemory cache(1 << 20);
    int score;
    EXPECT_EQ(probe("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", kWhite, score), c.result) << int(c.stored);
    EXPECT_EQ(score, c.score) << int(c.stored);
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

// The real calculators of five and six men, read through sparse files of
// exact length: the probe finds the marker at the entry the calculator
// names (16-bit entries for krnknn, 2 bytes each).
class ProbeLarge : public TablebaseFiles {};

TEST_F(ProbeLarge, FiveAndSixMenAtTheirCalculatorsEntries) {
  initIndexTables();
  struct Case {
    const char* name;
    const char* fen;
    int side;
  } cases[] = {
      {"kppkp", "8/8/8/3k4/3p4/8/PP6/K7 w - - 0 1", kWhite},
      {"kppkp", "8/8/8/3k4/3p4/8/PP6/K7 b - - 0 1", kBlack},
      {"krnknn", "8/8/8/3k4/2n1n3/8/8/KRN5 w - - 0 1", kWhite},
  };
  for (const Case& c : cases) {
    const int row = rowOf(c.name);
    const TablebaseDescriptor& d = tablebaseDescriptors[row];
    ASSERT_TRUE(parseFen(&mainContext(), c.fen));
    const Position& p = mainContext().pos;
    SquareList white{}, black{};
    int counts[10];
    ASSERT_TRUE(buildSquareLists(p, &white, &black, counts));
    const int tableSide = c.side == kWhite ? 0 : 1;
    const uint64_t index = d.indexFn[tableSide](&white, &black, noEnPassant, 0);
    ASSERT_LT(index, d.m_rgcbLength[tableSide]);
    const bool wide = d.flags & wideEntries;
    const std::string path = file(std::string(c.name) + (tableSide == 0 ? ".nbw" : ".nbb"));
    if (wide)
      writeSparse(path, 2 * d.m_rgcbLength[tableSide], {{2 * index, 0x10}, {2 * index + 1, 0x7f}});
    else
      writeSparse(path, d.m_rgcbLength[tableSide], {{index, 120}});
    ASSERT_GE(initTablebases(dir_.c_str()), 5);
    CacheMemory cache(1 << 20);
    int score = 0;
    ASSERT_EQ(probeTablebase(&mainContext(), 0, c.side, &score), 1) << c.name;
    const int value = wide ? 0x7f10 : 120 + 32640;
    EXPECT_EQ(score, 2 * value + 2) << c.name << " entry " << index;
    fs::remove(path);
  }
}

}  // namespace
