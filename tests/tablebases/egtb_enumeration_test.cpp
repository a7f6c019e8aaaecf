// Enumeration of legal positions per table side.  Three and four men: every
// position of every king pair; the positions whose kings the normalisation
// leaves in place must get distinct entry numbers below the length, the
// largest being the length - 1, and every other position the number of its
// normalised image.  Five and six men: the same for a few king pairs, the
// last pair among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tablebases/egtb_index.h"
#include "tablebases/tb_test_support.h"

using namespace tbtest;

namespace {

struct TableSide {
  int row, side;
};

std::string nameOf(const ::testing::TestParamInfo<TableSide>& info) {
  return std::string(tablebaseDescriptors[info.param.row].name) + "_side" + std::to_string(info.param.side);
}

std::vector<TableSide> tableSides(int fromRow, int toRow) {
  std::vector<TableSide> v;
  for (int r = fromRow; r <= toRow; ++r)
    for (int side = 0; side < 2; ++side) v.push_back({r, side});
  return v;
}

class SmallTables : public ::testing::TestWithParam<TableSide> {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

TEST_P(SmallTables, EveryPositionNumbered) {
  const TablebaseDescriptor& row = tablebaseDescriptors[GetParam().row];
  const int side = GetParam().side;
  const bool pawns = menOfName(row.name).pawns;
  checkDomain(row, side);

  // Every other position takes the number of an image in the domain.
  std::vector<int> symmetries = pawns ? std::vector<int>{1} : std::vector<int>{1, 2, 3, 4, 5, 6, 7};
  int failures = 0;
  enumeratePositions(row.name, side, allKingSquares(), [&](const Position& p) {
    if (inDomain(p, side, pawns)) return;
    uint64_t index = indexOf(row, side, p);
    bool matched = false;
    for (int s : symmetries) {
      Position q = transformed(p, s);
      if (inDomain(q, side, pawns) && indexOf(row, side, q) == index) matched = true;
    }
    if (!matched && ++failures <= 5) ADD_FAILURE() << row.name << " side " << side << ": " << describe(p);
  });
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(ThreeAndFourMen, SmallTables, ::testing::ValuesIn(tableSides(1, 35)), nameOf);

// A few king pairs of the normalised domain: the first and the last pair,
// kings a knight's move apart, and (without pawns) both on the diagonal.
class LargeTables : public ::testing::TestWithParam<TableSide> {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

// No number twice among the numbers of one block (those of one king pair,
// or its en passant positions); returns the largest.
uint64_t checkBlock(const TablebaseDescriptor& row, int side, const std::vector<uint64_t>& indices) {
  if (indices.empty()) return 0;
  auto [lo, hi] = std::minmax_element(indices.begin(), indices.end());
  const uint64_t least = *lo, largest = *hi;
  if (largest - least > 4 * indices.size()) {
    ADD_FAILURE() << row.name << " side " << side << ": the numbers of one king pair spread too far";
    return largest;
  }
  std::vector<bool> seen(largest - least + 1);
  int failures = 0;
  for (uint64_t index : indices) {
    if (seen[index - least] && ++failures <= 5) ADD_FAILURE() << row.name << " side " << side << ": " << index << " twice";
    seen[index - least] = true;
  }
  return largest;
}

// Enumerates the positions of one king pair: every number below the length
// and none twice.  Returns the largest.
uint64_t checkPair(const TablebaseDescriptor& row, int side, KingSquares kings) {
  std::vector<uint64_t> ordinary, enPassant;
  uint64_t largestOrdinary = 0;
  int failures = 0;
  enumeratePositions(row.name, side, {kings}, [&](const Position& p) {
    uint64_t index = indexOf(row, side, p);
    if (index >= row.m_rgcbLength[side] && ++failures <= 5)
      ADD_FAILURE() << row.name << " side " << side << ": " << describe(p) << " -> " << index;
    (p.sqEnP == noEnPassant ? ordinary : enPassant).push_back(index);
  });
  EXPECT_FALSE(ordinary.empty()) << row.name << " side " << side;
  largestOrdinary = checkBlock(row, side, ordinary);
  if (enPassant.empty()) return largestOrdinary;
  // The en passant positions follow every ordinary one.
  uint64_t least = *std::min_element(enPassant.begin(), enPassant.end());
  EXPECT_GT(least, largestOrdinary) << row.name << " side " << side;
  return checkBlock(row, side, enPassant);
}

TEST_P(LargeTables, FewKingPairs) {
  const TablebaseDescriptor& row = tablebaseDescriptors[GetParam().row];
  const int side = GetParam().side;
  const bool pawns = menOfName(row.name).pawns;
  const bool sixMen = GetParam().row >= 146;
  auto pair = [](const char* mover, const char* other) { return KingSquares{squareOf(mover), squareOf(other)}; };
  uint64_t largest;
  if (pawns) {
    // The last pair is d8-h8 in the frame of the ranked men, which for some
    // layouts is the rank-mirrored one.
    largest = std::max(checkPair(row, side, pair("d8", "h8")), checkPair(row, side, pair("d1", "h1")));
    for (KingSquares k : {pair("a1", "c1"), pair("b4", "c6"), pair("c5", "h2")}) checkPair(row, side, k);
  } else {
    largest = checkPair(row, side, pair("d4", "h8"));
    checkPair(row, side, pair("c2", "d4"));
    if (!sixMen)
      for (KingSquares k : {pair("a1", "c1"), pair("b2", "g7")}) checkPair(row, side, k);
  }
  EXPECT_EQ(largest + 1, row.m_rgcbLength[side]) << row.name << " side " << side;
}

INSTANTIATE_TEST_SUITE_P(FiveMen, LargeTables, ::testing::ValuesIn(tableSides(36, 145)), nameOf);
INSTANTIATE_TEST_SUITE_P(SixMen, LargeTables, ::testing::ValuesIn(tableSides(146, 200)), nameOf);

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

std::vector<int> highSquares(int kind) { return kind == typeP ? squaresFromTo(40, 55) : squaresFromTo(48, 63); }
std::vector<int> lowSquares(int kind) { return kind == typeP ? squaresFromTo(8, 23) : squaresFromTo(0, 15); }

// A fifth of the squares, spread over the board, a different fifth for each
// man.
std::vector<int> sparseSquares(int kind, int man) {
  std::vector<int> v;
  for (int s = kind == typeP ? 8 : 0; s < (kind == typeP ? 56 : 64); ++s)
    if (((s & 7) + 3 * (s >> 3) + man) % 5 == 0) v.push_back(s);
  return v;
}

TEST_P(SixMenSlices, NumberedWithoutCollisions) {
  const TablebaseDescriptor& row = tablebaseDescriptors[GetParam().row];
  const int side = GetParam().side;
  const TableMen men = menOfName(row.name);
  auto hasPawn = [](const std::vector<int>& kinds) { return std::find(kinds.begin(), kinds.end(), typeP) != kinds.end(); };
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
      if (turned && kinds[i] != typeP)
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
      if (kinds[i] == typeP && !seen[firstList]) {
        seen[firstList] = true;
        squares.push_back(side == 0 ? squaresFromTo(32, 39) : squaresFromTo(24, 31));
      } else {
        squares.push_back(mirrored ? lowSquares(kinds[i]) : highSquares(kinds[i]));
      }
    }
    run(mirrored ? pair("d1", "h1") : pair("d8", "h8"), squares);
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

INSTANTIATE_TEST_SUITE_P(WithPawnsAndThreeAgainstOne, SixMenSlices, ::testing::ValuesIn(tableSides(201, 440)), nameOf);

}  // namespace
