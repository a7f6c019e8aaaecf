// The table generator program: its words checked before any work, options
// wherever they stand, and each file written whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/engine_process.h"
#include "support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

std::string tbgen() {
  std::string path = TOLVANE_BINARY_DIR;
  path += "/tolvane-tbgen";
  return path;
}

struct TbgenProgram : ::testing::Test {
  TempDirectory dir{"tolvane-tbgen-program"};
  // Directory iteration has no fixed order, so the names are sorted to let tests compare the whole
  // list with ==.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A match anywhere within one line is enough; text split across two lines is not found.
  bool printed(const EngineProcess& p, const std::string& text) const {
    for (const std::string& l : p.transcript())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(TbgenProgram, AnOptionAfterTheDirectoryCounts) {
  // Both sides get a raw file and an .emd one, 2 x 2 = 4 names; were -c ignored here, the .emd
  // names would be missing.
  EngineProcess run(tbgen(), {dir.path.string(), "krk", "-c"}, dir.path.string());
  EXPECT_EQ(run.exitCode(60000), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"krk.nbb", "krk.nbb.emd", "krk.nbw", "krk.nbw.emd"}));
}

TEST_F(TbgenProgram, EveryWordIsCheckedBeforeAnyWork) {
  {
    // The good name comes first on purpose: a program checking words as it went would leave kqk
    // files for the last check to find.
    EngineProcess run(tbgen(), {dir.path.string(), "kqk", "kxk"}, dir.path.string());
    EXPECT_NE(run.exitCode(60000), 0);
    EXPECT_TRUE(printed(run, "no table named kxk"));
  }
  {
    EngineProcess run(tbgen(), {(dir.path / "missing").string(), "kqk"}, dir.path.string());
    EXPECT_NE(run.exitCode(60000), 0);
    EXPECT_TRUE(printed(run, (dir.path / "missing").string() + " is no directory"));
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(TbgenProgram, AFullDiskLeavesTheOldTable) {
  // The temporary stream closes at the end of this statement, so "old" is on disk before the
  // program starts.
  std::ofstream(dir.path / "kqk.nbw") << "old";
  {
    // Held by pointer so that the process outlives the inner block, where the limit is in force
    // only around its start.
    std::unique_ptr<EngineProcess> run;
    {
      FileSizeLimit full(4096);  // a table of KQK is tens of kilobytes
      run = std::make_unique<EngineProcess>(tbgen(), std::vector<std::string>{dir.path.string(), "kqk"},
                                            dir.path.string());
    }
    EXPECT_EQ(run->exitCode(60000), 1);
    EXPECT_TRUE(printed(*run, "cannot write"));
  }
  std::ifstream in(dir.path / "kqk.nbw");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "old");
  // The list also rules out a partial or temporary file left beside the old table.
  EXPECT_EQ(files(), std::vector<std::string>{"kqk.nbw"});
}

}  // namespace
