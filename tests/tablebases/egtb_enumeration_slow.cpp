// Every position of every king pair of the four-men table sides, and a few
// whole king pairs of the six-men tables without pawns: the suites of the
// fast enumeration test over more of the tables.
#include <gtest/gtest.h>

#include "tablebases/tb_enumeration_suites.h"

using namespace tbtest;

namespace {

INSTANTIATE_TEST_SUITE_P(FourMen, SmallTables, ::testing::ValuesIn(tableSides(6, 35)), nameOf);
INSTANTIATE_TEST_SUITE_P(SixMen, LargeTables, ::testing::ValuesIn(tableSides(146, 200)), nameOf);

}  // namespace
