// The enumeration suites that the fast and the slow test programs share:
// every position of every king pair of a table side (SmallTables), and the
// positions of a few king pairs, the last pair among them (LargeTables).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tablebases/egtb_index.h"
#include "tablebases/tb_test_support.h"

namespace tbtest {

struct TableSide {
  int row, side;
};

inline std::string nameOf(const ::testing::TestParamInfo<TableSide>& info) {
  return std::string(tablebaseDescriptors[info.param.row].name) + "_side" + std::to_string(info.param.side);
}

inline std::vector<TableSide> tableSides(int fromRow, int toRow) {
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


// A few king pairs of the normalised domain: the first and the last pair,
// kings a knight's move apart, and (without pawns) both on the diagonal.
class LargeTables : public ::testing::TestWithParam<TableSide> {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

// No number twice among the numbers of one block (those of one king pair,
// or its en passant positions); returns the largest.
inline uint64_t checkBlock(const TablebaseDescriptor& row, int side, const std::vector<uint64_t>& indices) {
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
inline uint64_t checkPair(const TablebaseDescriptor& row, int side, KingSquares kings) {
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

}  // namespace tbtest
