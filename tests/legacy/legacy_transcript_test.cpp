// The oldest build's extras through the real program: names of opening
// lines, the side-to-move prompt and the files written on quitting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "board/board.h"
#include "book/book.h"
#include "support/engine_process.h"
#include "support/line_legality.h"
#include "support/file_size_limit.h"

namespace {

std::string program() { return std::string(TOLVANE_BINARY_DIR) + "/tolvane4"; }

struct OldestBuild : ::testing::Test {
  TempDirectory dir{"tolvane-oldest"};
  std::unique_ptr<EngineProcess> engine;
  void start(std::vector<std::string> args = {}) {
    engine = std::make_unique<EngineProcess>(program(), args, dir.path.string());
  }
  std::string path(const char* name) const { return (dir.path / name).string(); }
  std::string text(const char* name) const {
    std::ifstream in(path(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> lines(const char* name) const {
    std::ifstream in(path(name));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  void write(const char* name, const std::string& content) const { std::ofstream(path(name)) << content; }
  bool printed(const std::string& text) const {
    for (const std::string& l : engine->transcript())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

const char* const kSettings =
    "LANGUAGE 2\nINCREMENT 5\nOPTIME 3\nFISCHER 1\nBRONSTEIN 0\nLEARNING 1\nSOUND 1\nTB tables\n"
    "HASH 15\nREVERSE 0\nPBRAIN 1\nTBCACHE 4194304\n";

TEST_F(OldestBuild, EveryWayOfQuittingSavesTheSession) {
  for (const char* word : {"quit", "end", "exit", ""}) {
    write("tolvane.res", kSettings);
    write("book.lrn", "1\n-5 12 28 4 2\n");
    std::filesystem::remove(path("lastpos"));
    start();
    if (*word)
      engine->send(word);
    else
      engine->closeInput();
    ASSERT_EQ(engine->exitCode(), 0) << word;
    // Started and quit at once: the settings file is written back as read.
    EXPECT_EQ(text("tolvane.res"), kSettings) << word;
    EXPECT_EQ(text("book.lrn"), "1\n-5 12 28 4 2\n") << word;
    EXPECT_EQ(lines("lastpos").size(), 64u + 14) << word;
  }
}

TEST_F(OldestBuild, QuittingKeepsEveryLineItDoesNotSet) {
  // The other programs' keys, a comment, an unknown key, a line without a
  // value and an empty line stay where they are; HASH takes the size set
  // since, and the keys the file lacks follow in their order.
  write("tolvane.res",
        "# settings of the old machine\nBOOKPATH books\nHASH 14\nDRAW 10 40\nCONTEMPT 5\nTB tables\n"
        "RESIGN 9 3\nFOO some value\nNOVALUE\n\nLANGUAGE 2\nTBCACHE 4194304\n");
  const std::string saved =
      "# settings of the old machine\nBOOKPATH books\nHASH 15\nDRAW 10 40\nCONTEMPT 5\nTB tables\n"
      "RESIGN 9 3\nFOO some value\nNOVALUE\n\nLANGUAGE 2\nTBCACHE 4194304\n"
      "INCREMENT 0\nOPTIME 0\nFISCHER 0\nBRONSTEIN 0\nLEARNING 1\nSOUND 0\nREVERSE 0\nPBRAIN 0\n";
  start();
  engine->send("hash=15");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  EXPECT_EQ(text("tolvane.res"), saved);
  // Read back at the next start and saved again, it stays as it is.
  start();
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  EXPECT_EQ(text("tolvane.res"), saved);
}

TEST_F(OldestBuild, ConsoleGameThenQuit) {
  start();
  engine->send("sd 2");
  engine->send("e4");
  EXPECT_FALSE(engine->waitForText("move ").empty());
  // The lines up to the move (after it the engine ponders on the reply).
  EXPECT_EQ(linecheck::illegalMoves("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4"},
                                    engine->transcript(), linecheck::Dialect::kConsole),
            std::vector<std::string>{});
  EXPECT_FALSE(engine->waitForPrefix("My time: ").empty());
  engine->send("quit");  // while the engine ponders on the expected reply
  ASSERT_EQ(engine->exitCode(), 0);
  // After each move the prompt of the side to move, followed by the
  // console's own prompt.
  EXPECT_TRUE(printed("White(1): BLACK to move : move "));
  EXPECT_TRUE(printed("WHITE to move : White(2): "));
  EXPECT_EQ(text("tolvane.res"),
            "LANGUAGE 0\nINCREMENT 0\nOPTIME 0\nFISCHER 0\nBRONSTEIN 0\nLEARNING 1\nSOUND 0\nTB C:\\\n"
            "HASH 14\nREVERSE 0\nPBRAIN 0\nTBCACHE 2097152\n");
  std::vector<std::string> saved = lines("lastpos");
  ASSERT_EQ(saved.size(), 64u + 2 + 14);
  EXPECT_EQ(saved[0], "6");
  EXPECT_EQ(saved[64], "        e4");
  EXPECT_EQ(saved[65].size(), 10u);
  // The engine's clock after its move: 30 minutes less what it used.
  EXPECT_LE(std::stoi(saved[66 + 3]), 1800);
  // The last line, the target of the move's time allocation, is in tenths
  // of a second: within the 30 minutes on the clock.
  EXPECT_GT(std::stoi(saved.back()), 0);
  EXPECT_LE(std::stoi(saved.back()), 10 * 1800);
}

TEST_F(OldestBuild, BlackToMoveWithoutAMoveGetsThePlaceholder) {
  start();
  engine->send("black");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  std::vector<std::string> saved = lines("lastpos");
  ASSERT_EQ(saved.size(), 64u + 1 + 14);
  EXPECT_EQ(saved[64], "         -");
}

TEST_F(OldestBuild, QuittingWhereNothingCanBeWrittenNamesEachFile) {
  const std::string learning = "2\n-5 12 28 4 2\n77 1 18 0 3\n";
  auto check = [&](const char* means) {
    ASSERT_EQ(engine->exitCode(), 0) << means;
    for (const char* name : {"tolvane.res", "book.lrn", "lastpos"})
      EXPECT_TRUE(printed(std::string("cannot write ") + name)) << means << " " << name;
    // What was there stays whole, and no half-written file is left.
    EXPECT_EQ(text("tolvane.res"), kSettings) << means;
    EXPECT_EQ(text("book.lrn"), learning) << means;
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u) << means;
  };
  write("tolvane.res", kSettings);
  write("book.lrn", learning);
  {
    FileSizeLimit full(0);  // a full disk: files open, nothing fits
    start();
  }
  engine->send("quit");
  check("full disk");
  if (::geteuid() != 0) {  // root writes into a read-only directory all the same
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    start();
    engine->send("quit");
    check("read-only directory");
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
  }
}

TEST_F(OldestBuild, NodebugIsNoFlagOfThisBuild) {
  initBoardTables();
  ensureMainContext();
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
  const uint32_t afterE4 = bookKey(mainContext().pos.board);
  ASSERT_TRUE(writeBookFile(path("OPBKS.KEY"), {{afterE4, 1, 0, 0}, {afterE4 ^ 1u, 2, 0, 0}}));
  write("OPBKS.NAM", "King's Pawn Opening\n");
  // Only "debug" silences the names and the prompt here.
  start({"nodebug"});
  engine->send("sd 1");
  engine->send("e4");
  EXPECT_FALSE(engine->waitForText("King's Pawn Opening").empty());
  EXPECT_FALSE(engine->waitForText("BLACK to move : ").empty());
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
}

TEST_F(OldestBuild, NoPromptInWinBoardOrWithDebug) {
  start({"debug"});
  engine->send("sd 1");
  engine->send("e4");
  EXPECT_FALSE(engine->waitForText("move ").empty());
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  EXPECT_FALSE(printed("to move : "));
  start();
  engine->send("xboard");
  engine->send("sd 1");
  engine->send("e2e4");
  EXPECT_FALSE(engine->waitForPrefix("move ").empty());
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  EXPECT_FALSE(printed("to move : "));
}

TEST_F(OldestBuild, NamesTheOpeningLineReached) {
  initBoardTables();
  ensureMainContext();
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
  const uint32_t afterE4 = bookKey(mainContext().pos.board);
  ASSERT_TRUE(writeBookFile(path("OPBKS.KEY"), {{afterE4, 2, 0, 0}, {afterE4 ^ 1u, 1, 0, 0}}));
  write("OPBKS.NAM", "Queen's Pawn\nKing's Pawn Opening\n");
  start();
  engine->send("sd 1");
  engine->send("e4");
  EXPECT_FALSE(engine->waitForText("King's Pawn Opening").empty());
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  EXPECT_FALSE(printed("Queen's Pawn\n"));
}

}  // namespace
