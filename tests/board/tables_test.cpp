/*
 * Checks the precomputed board tables in two ways: slider lookups against a plain ray walk on
 * random boards, and the other tables against entries worked out by hand. The fixture fills the
 * tables before each test, and the ray walk needs that too, since it reads squareBit. Square 0 is
 * a1 and is the most significant bit of a bitboard.
 */
#include <random>

#include "board_fixture.h"

namespace {

struct TablesTest : ::testing::Test {
  void SetUp() override { initBoardTables(); }
};

// Attack set of a slider by walking its rays over the occupied squares.
Bitboard walkRays(int s, Bitboard occupied, const std::vector<std::pair<int, int>>& steps) {
  Bitboard b = 0;
  for (auto [df, dr] : steps) {
    int f = fileOf(s) + df, r = rankOf(s) + dr;
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      // Added before the blocker test, so the first man met on a ray is in the set whatever its
      // colour.
      b |= squareBit[makeSquare(f, r)];
      if (occupied & squareBit[makeSquare(f, r)]) break;
      f += df;
      r += dr;
    }
  }
  return b;
}

TEST_F(TablesTest, SliderLookupsMatchARayWalkOnRandomBoards) {
  std::mt19937_64 random(12345);
  const std::vector<std::pair<int, int>> diagonal = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  const std::vector<std::pair<int, int>> straight = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  Position p{};
  for (int trial = 0; trial < 3000; ++trial) {
    // ANDing two draws leaves each bit set with chance 1/4, about 16 men a board.
    Bitboard occupied = random() & random();
    p.whiteOccupied = occupied;
    p.blackOccupied = 0;
    // p is reused and the loop below only ORs bits in, so men of the last trial would linger
    // without this reset.
    p.occupiedRot90 = p.occupiedRotA8H1 = p.occupiedRotA1H8 = 0;
    for (int s = 0; s < 64; ++s)
      if (occupied & squareBit[s]) {
        p.occupiedRot90 |= rot90Bit[s];
        p.occupiedRotA8H1 |= rotA8H1Bit[s];
        p.occupiedRotA1H8 |= rotA1H8Bit[s];
      }
    for (int s = 0; s < 64; ++s) {
      ASSERT_EQ(bishopAttackSet(p, s), walkRays(s, occupied, diagonal)) << s;
      ASSERT_EQ(rookAttackSet(p, s), walkRays(s, occupied, straight)) << s;
    }
  }
}

TEST_F(TablesTest, PublishedEntries) {
  EXPECT_EQ(rankAttacks[A1][0], squares({B1, C1, D1, E1, F1, G1, H1}));
  // Bit k of the rank index is file g - k: f1 is bit 1.
  EXPECT_EQ(rankAttacks[D1][2], squares({A1, B1, C1, E1, F1}));
  EXPECT_EQ(fileAttacks[E4][0], squares({E1, E2, E3, E5, E6, E7, E8}));
  EXPECT_EQ(betweenSquares[A1][H8], squares({B2, C3, D4, E5, F6, G7}));
  // Squares on no common line give all ones, while aligned neighbours such as a1 and b2 give an
  // empty set.
  EXPECT_EQ(betweenSquares[A1][B3], ~0ULL);
  EXPECT_EQ(betweenSquares[A1][B2], 0u);
  EXPECT_EQ(direction[A1][H8], 9);
  EXPECT_EQ(direction[H8][A1], -9);
  EXPECT_EQ(direction[A1][B3], 0);
  // The step leads from the last square to the middle one: h8 - 9 is g7, and so on down to a1. A
  // step that is no line direction gives an empty set.
  EXPECT_EQ(betweenMask(-9, A1, H8), squares({B2, C3, D4, E5, F6, G7}));
  EXPECT_EQ(betweenMask(8, E8, E1), squares({E2, E3, E4, E5, E6, E7}));
  EXPECT_EQ(betweenMask(3, E8, E1), 0u);
  EXPECT_EQ(adjacentSquares[E4], squares({D4, F4}));
  EXPECT_EQ(adjacentSquares[E2], 0u);
  // A pawn on e2 may jump two, so it needs five moves, as from e3; five files either way cover the
  // whole board.
  EXPECT_EQ(quadW[E2], rankMask[2] | rankMask[3] | rankMask[4] | rankMask[5] | rankMask[6] | rankMask[7]);
  EXPECT_EQ(quadW[A7], squares({A7, B7, A8, B8}));
  EXPECT_EQ(quadB[A2], squares({A1, B1, A2, B2}));
  EXPECT_EQ(FirstOne(0xffff000000000000ULL), 0);
  EXPECT_EQ(LastOne(0xffff000000000000ULL), 15);
  // An empty board scans to 64, and squareBit[64] is zero, so that result can index squareBit and
  // yields no square.
  EXPECT_EQ(FirstOne(0), 64);
  EXPECT_EQ(squareBit[64], 0u);
  EXPECT_EQ(fileMask[0], 0x8080808080808080ULL);
  EXPECT_EQ(rankMask[0], 0xff00000000000000ULL);
  EXPECT_EQ(squareColour[A1], 1);
  EXPECT_EQ(squareColour[B1], 0);
  EXPECT_EQ(darkSquares & squareBit[A1], squareBit[A1]);
}

TEST_F(TablesTest, RotatedOrdersAndShifts) {
  // a1, a2, b1, a3, b2, c1 open the a8-h1 order; h1, g1, h2, f1, g2, h3 the other.
  const int a8h1[] = {A1, A2, B1, A3, B2, C1};
  const int a1h8[] = {H1, G1, H2, F1, G2, H3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rotA8H1Index[a8h1[i]], i);
    EXPECT_EQ(rotA1H8Index[a1h8[i]], i);
  }
  EXPECT_EQ(rot90Index[A8], 0);
  // A corner is a diagonal of one square. C++ leaves a 64-bit shift by 64 undefined, so this entry
  // cannot go straight into one.
  EXPECT_EQ(rotA8H1Shift[A1], 64);
  EXPECT_EQ(rotA8H1Shift[H8], 64);
  EXPECT_EQ(rotA1H8Shift[H1], 64);
  EXPECT_EQ(rotA1H8Shift[A8], 64);
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(rotA8H1Square[rotA8H1Index[s]], s);
    EXPECT_EQ(rotA1H8Square[rotA1H8Index[s]], s);
  }
}

TEST_F(TablesTest, BitScanTables) {
  EXPECT_EQ(firstOne16[0x8000], 0);
  EXPECT_EQ(firstOne16[1], 15);
  EXPECT_EQ(firstOne16[0], 16);
  EXPECT_EQ(lastOne16[0x8001], 15);
  EXPECT_EQ(lastOne16[0x8000], 0);
  // The result is the lower end of the run, counted from the top bit: 0x03 fills places 6 and 7
  // and gives 7. No run can end at place 0, so 0 means none.
  EXPECT_EQ(pairFromTop8[0x03], 7);
  EXPECT_EQ(pairFromTop8[0xc0], 1);
  EXPECT_EQ(pairFromTop8[0x55], 0);
  EXPECT_EQ(tripleFromTop8[0x0e], 6);
  EXPECT_EQ(tripleFromTop8[0x1b], 0);
  EXPECT_EQ(firstOne8[0x80], 0);
  EXPECT_EQ(lastOne8[0x80], 0);
  EXPECT_EQ(lastOne8[0x01], 7);
}

TEST_F(TablesTest, KingShields) {
  // White king on g1: g2 and h2 near, g2 h2 g3 h3 wide; on b2 the a-b pair.
  EXPECT_EQ(kingShieldNear[kWhite][G1], squares({G2, H2}));
  EXPECT_EQ(kingShieldWide[kWhite][G1], squares({G2, H2, G3, H3}));
  // On its second rank the king's own rank counts as part of the shield.
  EXPECT_EQ(kingShieldNear[kWhite][B2], squares({A2, B2, A3, B3}));
  EXPECT_EQ(kingShieldNear[kWhite][E6], 0u);
  EXPECT_EQ(kingShieldNear[kBlack][G8], squares({G7, H7}));
  EXPECT_EQ(kingShieldWide[kBlack][G8], squares({G7, H7, G6, H6}));
  EXPECT_EQ(kingShieldNear[kBlack][D7], squares({D7, E7, D6, E6}));
  EXPECT_EQ(kingShieldWide[kBlack][E3], 0u);
}

TEST_F(TablesTest, PassedAndFileMasks) {
  EXPECT_EQ(whitePassedMask[E6], squares({D7, E7, F7, D8, E8, F8}));
  EXPECT_EQ(blackPassedMask[A3], squares({A2, B2, A1, B1}));
  EXPECT_EQ(adjacentFiles[A4], fileMask[1]);
  EXPECT_EQ(adjacentFilesNear[E2], squares({D2, F2, D3, F3, D4, F4}));
  EXPECT_EQ(filesRightOf[6], fileMask[7]);
  // The neighbouring file is left out: for the c-file only the a-file remains.
  EXPECT_EQ(filesBeyondLeft[2], fileMask[0]);
  EXPECT_EQ(filesLeftOf[0], 0u);
}

}  // namespace
