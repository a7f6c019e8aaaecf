// Random positions of every table side: the numbering does not depend on
// the order of like men, on the file mirror and colour reversal with pawns,
// on the eight board symmetries without pawns (kings on one long diagonal
// apart), nor on arguments a table does not read; and no input, however
// wrong, makes a calculator read outside its tables.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tablebases/egtb_index.h"
#include "tablebases/tb_test_support.h"

using namespace tbtest;

namespace {

class RandomPositions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

// A random legal position of the table side, with an en passant square
// about half of the times one is possible.
Position randomPosition(const std::string& name, int side, std::mt19937& random) {
  TableMen men = menOfName(name);
  for (;;) {
    Position p;
    p.add(kindKing, random() % 64, true);
    p.add(kindKing, random() % 64, false);
    for (int k : men.first) p.add(k, k == kTypePawn ? 8 + random() % 48 : random() % 64, true);
    for (int k : men.second) p.add(k, k == kTypePawn ? 8 + random() % 48 : random() % 64, false);
    if (!legal(p, side)) continue;
    if (random() % 2) {
      for (int v = 2; v < p.n; ++v) {
        if (p.kind[v] != kTypePawn || p.firstSide[v] == (side == 0)) continue;
        Position q = p;
        q.sqEnP = p.sq[v] + (side == 0 ? 8 : -8);
        if (q.sqEnP >= 0 && q.sqEnP < 64 && legal(q, side)) return q;
      }
    }
    return p;
  }
}

TEST_F(RandomPositions, Invariants) {
  std::mt19937 random(20240611);
  for (int r = 1; r < cTb; ++r) {
    const TablebaseDescriptor& row = tablebaseDescriptors[r];
    TableMen men = menOfName(row.name);
    bool firstPawns = false, secondPawns = false;
    for (int k : men.first) firstPawns |= k == kTypePawn;
    for (int k : men.second) secondPawns |= k == kTypePawn;
    for (int side = 0; side < 2; ++side) {
      int failures = 0;
      auto expectSame = [&](uint64_t got, uint64_t want, const char* what, const Position& p) {
        if (got != want && ++failures <= 3)
          ADD_FAILURE() << row.name << " side " << side << " " << what << ": " << describe(p) << " " << got
                        << " != " << want;
      };
      for (int n = 0; n < 300; ++n) {
        Position p = randomPosition(row.name, side, random);
        const uint64_t index = indexOf(row, side, p);
        if (index >= row.m_rgcbLength[side] && ++failures <= 3)
          ADD_FAILURE() << row.name << " side " << side << ": " << describe(p) << " -> " << index;
        expectSame(indexOf(row, side, p, 0, true), index, "like men swapped", p);
        if (men.pawns) {
          expectSame(indexOf(row, side, transformed(p, 1)), index, "file mirror", p);
          // The colours reversed: Black's men in the first list, ranks mirrored.
          expectSame(indexOf(row, side, transformed(p, 2), 1), index, "colour reversal", p);
          expectSame(indexOf(row, side, transformed(p, 3), 1, true), index, "both mirrors", p);
        } else {
          for (int s = 1; s < 8; ++s) {
            uint64_t image = indexOf(row, side, transformed(p, s));
            if (onOneLongDiagonal(p.sq[0], p.sq[1]) && image != index) {
              // The reflection in the kings' diagonal may keep its own number.
              uint64_t main = indexOf(row, side, transformed(p, 4)), anti = indexOf(row, side, transformed(p, 7));
              if (image == main || image == anti) continue;
            }
            expectSame(image, index, "board symmetry", p);
          }
          Position q = p;
          q.sqEnP = random() % 64;
          expectSame(indexOf(row, side, q, 1), index, "en passant square and invert", p);
        }
        if (men.pawns && !(firstPawns && secondPawns)) {
          Position q = p;
          q.sqEnP = 16 + random() % 32;
          expectSame(indexOf(row, side, q), index, "en passant square", p);
        }
        if (row.flags & sameMaterial) {
          // The second list's side to move numbers the colour-reversed
          // position of side 0 (with pawns the ranks mirrored as well, so
          // that the first list's pawns still move up).
          Position swapped = men.pawns ? transformed(p, 2) : p;
          for (int i = 0; i < p.n; ++i) swapped.firstSide[i] = !p.firstSide[i];
          expectSame(indexOf(row, 1 - side, swapped), index, "same material", p);
        }
      }
      EXPECT_EQ(failures, 0) << row.name << " side " << side;
    }
  }
}

// Touching kings, men on one square, pawns on the last ranks, any en passant
// square: the answer may be anything, but no table is read outside its
// bounds (the sanitizer build checks it).
TEST_F(RandomPositions, AnyInputStaysInsideTheTables) {
  std::mt19937 random(7);
  uint64_t sum = 0;
  for (int r = 1; r < cTb; ++r) {
    const TablebaseDescriptor& row = tablebaseDescriptors[r];
    for (int n = 0; n < 2000; ++n) {
      SquareList first, second;
      for (int i = 0; i < 16; ++i) first.sq[i] = random() % 64, second.sq[i] = random() % 64;
      int32_t sqEnP = n % 3 == 0 ? noEnPassant : static_cast<int32_t>(random() % 64);
      for (int side = 0; side < 2; ++side) sum += row.indexFn[side](&first, &second, sqEnP, n & 1);
    }
  }
  EXPECT_NE(sum, 0u);
}

}  // namespace
