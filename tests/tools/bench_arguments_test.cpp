// The benchmark program's arguments, through the program itself: a number
// that is not one, or lies outside its bounds, is a usage error (exit
// status 2); a perft file that cannot be read or holds no test line, or a
// line whose numbers do not read, fails (exit status 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/engine_process.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Runs the bench program to its end; its output lines and exit code (-1
// when it did not end in time).
Lines runBench(const std::vector<std::string>& args, const fs::path& dir, int& exitCode) {
  EngineProcess bench(std::string(TOLVANE_BINARY_DIR) + "/tolvane-bench", args, dir.string());
  Lines out;
  std::string line;
  while (bench.nextLine(line, 10000)) out.push_back(line);
  exitCode = bench.exitCode(1000);
  return out;
}

}  // namespace

TEST(BenchArguments, BadNumbersAndFilesAreRefused) {
  TempDirectory dir("bench-arguments");
  std::ofstream(dir.path / "empty.txt");
  std::ofstream(dir.path / "comments.txt") << "# FEN;DEPTH;COUNT\n\n";
  std::ofstream(dir.path / "trailing.txt") << kStart << ";1x;20\n";
  std::ofstream(dir.path / "good.txt") << kStart << ";3;8902\n";
  fs::create_directory(dir.path / "folder");
  const std::string usage = "usage: tolvane-bench perft";
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;  // the start of the first output line
    int exitCode;
  };
  const Case cases[] = {
      {{"perft", kStart, "-1"}, "bad DEPTH: -1 (a whole number from 0 to 20)", 2},
      {{"perft", kStart, "-2147483648"}, "bad DEPTH: -2147483648 (a whole number from 0 to 20)", 2},
      {{"perft", kStart, "abc"}, "bad DEPTH: abc (a whole number from 0 to 20)", 2},
      {{"perft", kStart, "3x"}, "bad DEPTH: 3x (a whole number from 0 to 20)", 2},
      {{"perft", kStart, "21"}, "bad DEPTH: 21 (a whole number from 0 to 20)", 2},
      {{"perft", kStart, "0"}, "perft 0: 1 nodes, ", 0},
      {{"perft", kStart, "3"}, "perft 3: 8902 nodes, ", 0},
      {{"perft-file", "folder"}, "cannot read folder", 1},
      {{"perft-file", "empty.txt"}, "no test lines in empty.txt", 1},
      {{"perft-file", "comments.txt"}, "no test lines in comments.txt", 1},
      {{"perft-file", "trailing.txt"}, std::string("unreadable line: ") + kStart + ";1x;20", 1},
      {{"perft-file", "good.txt"}, "8902 nodes, ", 0},
      {{"eval", "2147483647x"}, "bad COUNT: 2147483647x (a whole number from 1 to 100000000)", 2},
      {{"eval", "2147483647"}, "bad COUNT: 2147483647 (a whole number from 1 to 100000000)", 2},
      {{"eval", "0"}, "bad COUNT: 0 (a whole number from 1 to 100000000)", 2},
      {{"search", "9x"}, "bad DEPTH: 9x (a whole number from 1 to 64)", 2},
      {{"search", "1", "2x"}, "bad THREADS: 2x (a whole number from 1 to 2)", 2},
      {{"search", "1", "3"}, "bad THREADS: 3 (a whole number from 1 to 2)", 2},
      {{"search", "1", "1", "--expect", "99999999999999999999"},
       "bad TOTAL: 99999999999999999999 (a whole number from 0 to 9223372036854775807)", 2},
      {{"search", "1", "1", "--expect"}, usage, 2},
      {{"compare", "other", "9x"}, "bad DEPTH: 9x (a whole number from 1 to 64)", 2},
      {{"compare", "other", "9", "0"}, "bad ROUNDS: 0 (a whole number from 1 to 100)", 2},
      {{"compare", "other", "9", "2147483647"}, "bad ROUNDS: 2147483647 (a whole number from 1 to 100)", 2},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& a : c.args) command += " " + a;
    int code = 0;
    Lines out = runBench(c.args, dir.path, code);
    EXPECT_EQ(code, c.exitCode) << command;
    if (out.empty()) {
      ADD_FAILURE() << command << ": no output";
      continue;
    }
    EXPECT_EQ(out.front().substr(0, c.firstLine.size()), c.firstLine) << command;
    // A usage error also shows the usage.
    if (c.exitCode == 2 && c.firstLine != usage) {
      EXPECT_TRUE(out.size() > 1 && out[1].rfind(usage, 0) == 0) << command;
    }
  }
}

// "compare" reads the other program's output: a number there that does not
// fit, or times too large to add, end the comparison with a message.
TEST(BenchArguments, CompareRefusesNumbersOfTheOtherProgramThatDoNotFit) {
  TempDirectory dir("bench-compare");
  const std::string bench = std::string(TOLVANE_BINARY_DIR) + "/tolvane-bench";
  const std::string big = "99999999999999999999";
  struct Case {
    std::string checksum, millis;  // what the other program prints
    std::string message;
  } cases[] = {
      {"1", big, "./other.sh printed \"" + big + "\" where a whole number from 0 to 9223372036854775807 belongs"},
      {"1", "9223372036854775807", "the times or node counts of " + bench + " and ./other.sh are too large to add"},
      {big, "1",
       "./other.sh printed \"" + big + "\" where a whole number from -9223372036854775808 to 9223372036854775807 belongs"},
  };
  for (const Case& c : cases) {
    // The other program: one checksum, and this build's search lines with
    // the time of every position replaced.
    std::ofstream(dir.path / "other.sh")
        << "#!/bin/sh\n"
        << "case \"$1\" in\n"
        << "  eval) echo \"fixed positions: 1 evaluations, checksum " << c.checksum << "\" ;;\n"
        << "  search) '" << bench << "' search \"$2\" | sed 's/nodes  *[0-9]* ms/nodes " << c.millis << " ms/' ;;\n"
        << "esac\n";
    fs::permissions(dir.path / "other.sh", fs::perms::owner_all);
    int code = 0;
    const Lines out = runBench({"compare", "./other.sh", "1", "1"}, dir.path, code);
    EXPECT_EQ(code, 1) << c.message;
    EXPECT_NE(std::find(out.begin(), out.end(), c.message), out.end()) << c.message;
    for (const std::string& l : out) EXPECT_EQ(l.rfind("round ", 0), std::string::npos) << c.message << ": " << l;
  }
}
