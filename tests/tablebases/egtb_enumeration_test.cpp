// Enumeration of legal positions per table side.  Three men: every position
// of every king pair; the positions whose kings the normalisation leaves in
// place must get distinct entry numbers below the length, the largest being
// the length - 1, and every other position the number of its normalised
// image.  Four and five men: the same for a few king pairs, the last pair
// among them.  Six men: slices of a few king pairs.  (The slow program runs
// every king pair of the four- and six-men tables.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tablebases/egtb_index.h"
#include "tablebases/tb_enumeration_suites.h"
#include "tablebases/tb_test_support.h"

using namespace tbtest;

namespace {

INSTANTIATE_TEST_SUITE_P(ThreeMen, SmallTables, ::testing::ValuesIn(tableSides(1, 5)), nameOf);
INSTANTIATE_TEST_SUITE_P(FourMen, LargeTables, ::testing::ValuesIn(tableSides(6, 35)), nameOf);
INSTANTIATE_TEST_SUITE_P(FiveMen, LargeTables, ::testing::ValuesIn(tableSides(36, 145)), nameOf);

// Six men: slices of a few king pairs, each man on a set of squares.  The
// last slices hold the squares where the largest number of the side lies:
// the last king pair with every man on the two highest ranks it may take,
// the side to move's pawns on the two lowest when they are ranked in the
// turned frame, and for the en passant block one pawn of each side on the
// rank of the capture.  Sparse slices of other pairs cover the middle of
// the board.  No number twice, all below the length, the largest the
// length - 1, and the en passant numbers after all ordinary ones.
class SixMenSlices : public ::testing::TestWithParam<TableSide> {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

std::vector<int> squaresFromTo(int from, int to) {
  std::vector<int> v;
  for (int s = from; s <= to; ++s) v.push_back(s);
  return v;
}

std::vector<int> highSquares(int kind) { return kind == kTypePawn ? squaresFromTo(40, 55) : squaresFromTo(48, 63); }
std::vector<int> lowSquares(int kind) { return kind == kTypePawn ? squaresFromTo(8, 23) : squaresFromTo(0, 15); }

// A fifth of the squares, spread over the board, a different fifth for each
// man.
std::vector<int> sparseSquares(int kind, int man) {
  std::vector<int> v;
  for (int s = kind == kTypePawn ? 8 : 0; s < (kind == kTypePawn ? 56 : 64); ++s)
    if (((s & 7) + 3 * (s >> 3) + man) % 5 == 0) v.push_back(s);
  return v;
}

TEST_P(SixMenSlices, NumberedWithoutCollisions) {
  const TablebaseDescriptor& row = tablebaseDescriptors[GetParam().row];
  const int side = GetParam().side;
  const TableMen men = menOfName(row.name);
  auto hasPawn = [](const std::vector<int>& kinds) {
    return std::find(kinds.begin(), kinds.end(), kTypePawn) != kinds.end();
  };
  const bool firstPawns = hasPawn(men.first), secondPawns = hasPawn(men.second);
  // The Black-to-move numbering of a same-material table with pawns is the
  // colour-reversed one of White to move; the second side's pawns to move
  // are ranked in the turned frame.
  const bool mirrored = (row.flags & sameMaterial) && men.pawns && side == 1;
  const bool turned = side == 1 && secondPawns && !mirrored;
  std::vector<int> kinds = men.first;
  std::vector<bool> movers(men.first.size(), side == 0);
  for (int k : men.second) kinds.push_back(k), movers.push_back(side == 1);
  auto pair = [](const char* mover, const char* other) { return KingSquares{squareOf(mover), squareOf(other)}; };

  std::vector<uint64_t> ordinary, enPassant;
  auto run = [&](KingSquares kings, const std::vector<std::vector<int>>& squares) {
    size_t before = ordinary.size() + enPassant.size();
    enumerateSlice(row.name, side, kings, squares, [&](const Position& p) {
      (p.sqEnP == noEnPassant ? ordinary : enPassant).push_back(indexOf(row, side, p));
    });
    EXPECT_GT(ordinary.size() + enPassant.size(), before) << row.name << " side " << side << ": empty slice";
  };

  // The last slice of the ordinary positions.
  std::vector<std::vector<int>> squares;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if ((turned && movers[i]) || mirrored) {
      squares.push_back(lowSquares(kinds[i]));
    } else {
      squares.push_back(highSquares(kinds[i]));
      // In the turned frame the kings stand on the first rank, where the
      // other side's pieces may shield their king.
      if (turned && kinds[i] != kTypePawn)
        for (int s : squaresFromTo(0, 7)) squares.back().push_back(s);
    }
  }
  if (!men.pawns) {
    run(pair("d4", "h8"), squares);
  } else {
    run(turned || mirrored ? pair("d1", "h1") : pair("d8", "h8"), squares);
  }

  // The last slice of the en passant positions: the victim and the capturer
  // on the capture rank (the fifth with the first side to move, the fourth
  // with the second), the kings unturned.
  if (firstPawns && secondPawns) {
    squares.clear();
    bool seen[2] = {false, false};
    for (size_t i = 0; i < kinds.size(); ++i) {
      const bool firstList = i < men.first.size();
      if (kinds[i] == kTypePawn && !seen[firstList]) {
        seen[firstList] = true;
        squares.push_back(side == 0 ? squaresFromTo(32, 39) : squaresFromTo(24, 31));
      } else {
        squares.push_back(mirrored ? lowSquares(kinds[i]) : highSquares(kinds[i]));
      }
    }
    run(mirrored ? pair("d1", "h1") : pair("d8", "h8"), squares);
    // Every pawn of the side to move on the capture rank, so that two may
    // stand beside the victim.
    for (size_t i = 0; i < kinds.size(); ++i)
      if (kinds[i] == kTypePawn && movers[i]) squares[i] = side == 0 ? squaresFromTo(32, 39) : squaresFromTo(24, 31);
    run(pair("b1", "g8"), squares);
  }

  // Sparse slices: the first pair, kings a knight's move apart, and (with
  // pawns) the mover's king in the middle or (without) both kings on the
  // long diagonal.
  squares.clear();
  for (size_t i = 0; i < kinds.size(); ++i) squares.push_back(sparseSquares(kinds[i], static_cast<int>(i)));
  for (KingSquares k : men.pawns ? std::vector<KingSquares>{pair("a1", "c1"), pair("b4", "c6"), pair("c5", "h2")}
                                 : std::vector<KingSquares>{pair("a1", "c1"), pair("c2", "d4"), pair("b2", "g7")})
    run(k, squares);

  std::vector<uint64_t> all = ordinary;
  all.insert(all.end(), enPassant.begin(), enPassant.end());
  std::sort(all.begin(), all.end());
  int failures = 0;
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i] == all[i - 1] && ++failures <= 5) ADD_FAILURE() << row.name << " side " << side << ": " << all[i] << " twice";
  EXPECT_LT(all.back(), row.m_rgcbLength[side]) << row.name << " side " << side;
  EXPECT_EQ(all.back() + 1, row.m_rgcbLength[side]) << row.name << " side " << side;
  EXPECT_EQ(!enPassant.empty(), firstPawns && secondPawns) << row.name << " side " << side;
  if (!enPassant.empty()) {
    EXPECT_GT(*std::min_element(enPassant.begin(), enPassant.end()), *std::max_element(ordinary.begin(), ordinary.end()))
        << row.name << " side " << side;
  }
}

INSTANTIATE_TEST_SUITE_P(TwoAgainstTwoWithoutPawns, SixMenSlices, ::testing::ValuesIn(tableSides(146, 200)), nameOf);
INSTANTIATE_TEST_SUITE_P(WithPawnsAndThreeAgainstOne, SixMenSlices, ::testing::ValuesIn(tableSides(201, 440)), nameOf);

}  // namespace
