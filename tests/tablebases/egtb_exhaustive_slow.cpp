// Every legal position of the normalised domain of every five-men table
// side: distinct entry numbers below the length, the largest the length - 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablebases/egtb_index.h"
#include "tablebases/tb_test_support.h"

namespace {

struct TableSide {
  int row, side;
};

class FiveMenTables : public ::testing::TestWithParam<TableSide> {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

TEST_P(FiveMenTables, EveryPositionNumbered) {
  tbtest::checkDomain(tablebaseDescriptors[GetParam().row], GetParam().side);
}

std::vector<TableSide> fiveMenSides() {
  std::vector<TableSide> v;
  for (int r = 36; r <= 145; ++r) v.push_back({r, 0}), v.push_back({r, 1});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Exhaustive, FiveMenTables, ::testing::ValuesIn(fiveMenSides()),
                         [](const ::testing::TestParamInfo<TableSide>& info) {
                           return std::string(tablebaseDescriptors[info.param.row].name) + "_side" +
                                  std::to_string(info.param.side);
                         });

}  // namespace
