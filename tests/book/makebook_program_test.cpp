// The book maker program: bad weight classes and promotions refused, an
// existing book never replaced by an empty one, the book written whole or
// not at all, its input never the book itself nor anything but a regular
// file, and lines of any length numbered as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "support/engine_process.h"
#include "support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

std::string makebook() {
  std::string path = TOLVANE_BINARY_DIR;
  path += "/tolvane-makebook";
  return path;
}

const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct MakebookProgram : ::testing::Test {
  TempDirectory dir{"tolvane-makebook-program"};
  const std::string oldBook = "OLDBOOK";
  fs::path input() const { return dir.path / "lines.txt"; }
  fs::path book() const { return dir.path / "OPBKS.DAT"; }
  std::string bookText() const {
    std::ifstream in(book(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void SetUp() override { std::ofstream(book(), std::ios::binary) << oldBook; }
  static bool printed(const EngineProcess& p, const std::string& text) {
    for (const std::string& l : p.transcript())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::unique_ptr<EngineProcess> run() const { return run(input(), book()); }
  std::unique_ptr<EngineProcess> run(const fs::path& from, const fs::path& to) const {
    return std::make_unique<EngineProcess>(makebook(), std::vector<std::string>{from.string(), to.string()},
                                           dir.path.string());
  }
};

TEST_F(MakebookProgram, BadClassesAreRefusedAndTheBookKept) {
  std::ofstream(input()) << kStart << ";e4;4294967301\n" << kStart << ";d4;5x\n" << kStart << ";c4;\n";
  auto maker = run();
  EXPECT_EQ(maker->exitCode(), 1);
  for (int line = 1; line <= 3; ++line) EXPECT_TRUE(printed(*maker, "line " + std::to_string(line) + ": bad")) << line;
  // Every line refused: the book is not replaced by an empty one.
  EXPECT_EQ(bookText(), oldBook);
  // With one good line the book is made of it; the refused lines still
  // make the exit status 1.
  std::ofstream(input(), std::ios::app) << kStart << ";Nf3;7\n";
  maker = run();
  EXPECT_EQ(maker->exitCode(), 1);
  EXPECT_EQ(bookText().size(), 7u);
}

TEST_F(MakebookProgram, PromotionsAreRefused) {
  // A record holds only the move's two squares, which the four promotions
  // share: such a line is refused, whatever its move text.
  const char* const position = "4k3/P7/8/8/8/8/8/4K3 w - - 0 1";
  std::ofstream(input()) << position << ";a7a8q;9\n" << position << ";a8=N;9\n" << position << ";Kd2;5\n";
  auto maker = run();
  EXPECT_EQ(maker->exitCode(), 1);
  EXPECT_TRUE(printed(*maker, "line 1: a7a8q is a promotion"));
  EXPECT_TRUE(printed(*maker, "line 2: a8=N is a promotion"));
  EXPECT_TRUE(printed(*maker, "1 records written, 2 lines refused"));
  EXPECT_EQ(bookText().size(), 7u);
}

TEST_F(MakebookProgram, AFullDiskLeavesTheOldBook) {
  {
    std::ofstream in(input());
    for (const char* move : {"a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4"})
      in << kStart << ";" << move << ";5\n";
  }
  std::unique_ptr<EngineProcess> maker;
  {
    FileSizeLimit full(20);  // two records and a part of the third
    maker = run();
  }
  EXPECT_EQ(maker->exitCode(), 1);
  EXPECT_EQ(bookText(), oldBook);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST_F(MakebookProgram, TheInputIsNeverTheBookItself) {
  const std::string lines = std::string(kStart) + ";e4;5\n";
  std::ofstream(input()) << lines;
  fs::create_symlink(input().filename(), dir.path / "symlink");
  fs::create_hard_link(input(), dir.path / "hardlink");
  for (const char* name : {"lines.txt", "symlink", "hardlink"}) {
    auto maker = run(input(), dir.path / name);
    EXPECT_EQ(maker->exitCode(), 1) << name;
    EXPECT_TRUE(printed(*maker, "is the input file: nothing is written")) << name;
    std::ifstream in(input());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), lines) << name;
  }
  EXPECT_EQ(bookText(), oldBook);
}

TEST_F(MakebookProgram, AFifoAsTheInputIsRefused) {
  ASSERT_EQ(::mkfifo(input().c_str(), 0644), 0);
  auto maker = run();
  EXPECT_EQ(maker->exitCode(5000), 1);  // at once, not held until a writer comes
  EXPECT_TRUE(printed(*maker, "lines.txt is not a regular file; not read"));
  EXPECT_EQ(bookText(), oldBook);
}

TEST_F(MakebookProgram, ALongLineIsOneLine) {
  // A comment and a good line, each longer than any buffer of a line; the
  // line after them is the third and is named so.
  std::ofstream(input()) << "#" << std::string(1500, 'x') << "\n"
                         << kStart << ";e4;5" << std::string(1500, ' ') << "\n"
                         << kStart << ";d4;x\n";
  auto maker = run();
  EXPECT_EQ(maker->exitCode(), 1);
  EXPECT_TRUE(printed(*maker, "line 3: bad position or class"));
  EXPECT_TRUE(printed(*maker, "1 records written, 1 lines refused"));
  EXPECT_EQ(bookText().size(), 7u);
}

}  // namespace
