// The generator's longest wins of the four-men endings with two minor
// pieces (tens of seconds).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tablebases/egtb_index.h"
#include "tablebases/tbgen.h"
#include "tb_consistency.h"

namespace {

int rowNamed(const char* name) {
  for (int i = 1; i < cTb; ++i)
    if (!std::strcmp(tablebaseDescriptors[i].name, name)) return i;
  return 0;
}

TEST(GeneratorSlow, LongestWinsOfTwoMinorPieces) {
  TableGenerator generator;
  std::string error;
  ASSERT_TRUE(generator.generate("kbbk", error)) << error;
  ASSERT_TRUE(generator.generate("kbnk", error)) << error;
  EXPECT_EQ(generator.longestWin(rowNamed("kbbk"), 0), 19);
  EXPECT_EQ(generator.longestWin(rowNamed("kbnk"), 0), 33);
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kbnk", 20000, 3), 0);
}

TEST(GeneratorSlow, PawnsOnBothSidesWithEnPassant) {
  TableGenerator generator;
  std::string error;
  ASSERT_TRUE(generator.generate("kpkp", error)) << error;
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kpkp", 20000, 5), 0);
  // The loser's men can capture and promote here.
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kqkp", 5000, 6), 0);
  EXPECT_EQ(tbtest::inconsistentEntries(generator, "kqkq", 5000, 8), 0);
}

}  // namespace
