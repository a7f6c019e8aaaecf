// Every legal position of the normalised domain of every six-men table
// side, one king pair at a time: no number twice within a pair, the
// ordinary and the en passant numbers of the pairs in ranges that do not
// overlap (so no number twice in the table), all below the length and the
// largest the length - 1.  Days of work in all: run one table side with a
// filter, e.g. --gtest_filter='*krpkbp_side1'.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tablebases/egtb_index.h"
#include "tablebases/tb_test_support.h"

using namespace tbtest;

namespace {

struct TableSide {
  int row, side;
};

class SixMenTables : public ::testing::TestWithParam<TableSide> {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

TEST_P(SixMenTables, EveryPositionNumbered) {
  const TablebaseDescriptor& row = tablebaseDescriptors[GetParam().row];
  const int side = GetParam().side;
  const uint64_t length = row.m_rgcbLength[side];
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  uint64_t largest = 0;
  int failures = 0;
  for (KingSquares kings : domainKingSquares(menOfName(row.name).pawns)) {
    std::vector<uint64_t> blocks[2];
    enumeratePositions(row.name, side, {kings},
                       [&](const Position& p) { blocks[p.sqEnP != noEnPassant].push_back(indexOf(row, side, p)); });
    for (std::vector<uint64_t>& block : blocks) {
      if (block.empty()) continue;
      std::sort(block.begin(), block.end());
      for (size_t i = 1; i < block.size(); ++i)
        if (block[i] == block[i - 1] && ++failures <= 5) ADD_FAILURE() << row.name << " side " << side << ": " << block[i] << " twice";
      if (block.back() >= length && ++failures <= 5) ADD_FAILURE() << row.name << " side " << side << ": " << block.back();
      ranges.emplace_back(block.front(), block.back());
      largest = std::max(largest, block.back());
    }
  }
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first <= ranges[i - 1].second && ++failures <= 5)
      ADD_FAILURE() << row.name << " side " << side << ": the numbers of two king pairs overlap at " << ranges[i].first;
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(largest + 1, length) << row.name << " side " << side;
}

std::vector<TableSide> sixMenSides() {
  std::vector<TableSide> v;
  for (int r = 146; r < cTb; ++r) v.push_back({r, 0}), v.push_back({r, 1});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Exhaustive, SixMenTables, ::testing::ValuesIn(sixMenSides()),
                         [](const ::testing::TestParamInfo<TableSide>& info) {
                           return std::string(tablebaseDescriptors[info.param.row].name) + "_side" +
                                  std::to_string(info.param.side);
                         });

}  // namespace
