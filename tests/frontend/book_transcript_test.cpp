// The engine plays from its book in a game started from the program, and
// learns from the book moves it played.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "support/engine_process.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

uint32_t keyAfter(const char* fen) {
  initBoardTables();
  ensureMainContext();
  EXPECT_TRUE(parseFen(&mainContext(), fen));
  return bookKey(mainContext().pos.board);
}

TEST(BookInGame, TheEngineAnswersFromItsBookAndLearns) {
  TempDirectory dir("tolvane-bookgame");
  // After 1.e4 the book holds 1...e5 (class 9); after 1.e4 e5 2.Nf3 it
  // holds 2...Nc6.
  uint32_t afterE4 = keyAfter("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  uint32_t afterE5 = keyAfter("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  uint32_t afterNf3 = keyAfter("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  ASSERT_TRUE(writeBookFile((dir.path / "OPBKS.DAT").string(), {{afterE4, E7, E5, 9},
                                                                {afterE5, G1, F3, 5},
                                                                {afterNf3, B8, C6, 9},
                                                                {0xfffffff0u, 0, 1, 1}}));
  EngineProcess engine(program("deeptolvane7"), {"xboard"}, dir.path.string());
  engine.send("new");
  engine.send("easy");
  engine.send("bk");
  engine.send("e2e4");
  EXPECT_EQ(engine.waitForPrefix("move ", 10000), "move e7e5");
  engine.send("bk");
  engine.send("g1f3");
  EXPECT_EQ(engine.waitForPrefix("move ", 10000), "move b8c6");
  engine.send("quit");
  EXPECT_EQ(engine.exitCode(), 0);
  // Both book moves were learnt as draws of the unfinished game.
  std::ifstream in(dir.path / "book.lrn");
  std::string count;
  std::getline(in, count);
  EXPECT_EQ(count, "2");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, std::to_string(static_cast<int32_t>(afterE4)) + " 52 36 0 1");
  // No position learning for book moves.
  EXPECT_FALSE(std::ifstream(dir.path / "pos.lrn").good());

  // The listing in WinBoard and at the console.
  EngineProcess lister(program("deeptolvane7"), {"xboard"}, dir.path.string());
  lister.send("force");
  lister.send("e2e4");
  lister.send("bk");
  EXPECT_EQ(lister.waitForText("Book"), " 0 0 0 0 Book : e5 9");
  EngineProcess console(program("deeptolvane7"), {"bf"}, dir.path.string());
  console.send("easy");
  console.send("e4");
  EXPECT_NE(console.waitForText("move ").find("move e7e5"), std::string::npos);
  console.send("bk");
  EXPECT_EQ(console.waitForText("Book: "), "White to move (2):  Book: Nf3 5");
}

// The learning records of a game are those of the book moves its history
// holds when it ends: a take-back drops the records of the book moves it
// takes back (a replay forward brings them back), so that 1...e5 played,
// taken back and played again is learnt once, in every program and
// dialect.  Each session: 1.e4 e5 from the book, the lines of the case,
// 1.e4 again where the case says so, then "new", which learns the game.
TEST(BookInGame, ATakeBackDropsTheLearningOfTheBookMovesItTakesBack) {
  TempDirectory dir("tolvane-booktakeback");
  const uint32_t afterE4 = keyAfter("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  ASSERT_TRUE(writeBookFile((dir.path / "OPBKS.DAT").string(), {{afterE4, E7, E5, 9}, {0xfffffff0u, 0, 1, 1}}));
  const std::string learnt = std::to_string(static_cast<int32_t>(afterE4)) + " 52 36 0 1";
  struct Case {
    std::vector<std::string> lines;
    bool playedAgain;
    const char* entry;  // the one entry of book.lrn after the game (empty: none)
  };
  const Case cases[] = {
      {{"undo", "undo"}, true, learnt.c_str()},
      {{"remove"}, true, learnt.c_str()},
      {{"gotom=1"}, true, learnt.c_str()},
      {{"undo", "undo", "forw", "forw"}, false, learnt.c_str()},  // back on the board
      {{"remove"}, false, ""},                                      // taken back for good
  };
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    for (const bool winboard : {true, false}) {
      const std::string e4 = winboard ? "e2e4" : "e4";
      for (const Case& c : cases) {
        std::string trace = std::string(name) + (winboard ? ", WinBoard," : ", console,");
        for (const std::string& l : c.lines) trace += " " + l;
        SCOPED_TRACE(trace);
        std::filesystem::remove(dir.path / "book.lrn");
        std::vector<std::string> args;
        if (winboard) args.push_back("xboard");
        else if (std::string(name) != "tolvane4") args.push_back("bf");
        EngineProcess engine(program(name), args, dir.path.string());
        for (const std::string& l : {std::string("new"), std::string("easy"), e4}) engine.send(l);
        ASSERT_NE(engine.waitForText("move e7e5", 10000), "");
        for (const std::string& l : c.lines) engine.send(l);
        if (c.playedAgain) {
          engine.send(e4);
          ASSERT_NE(engine.waitForText("move e7e5", 10000), "");
        }
        engine.send("new");
        engine.send("quit");
        EXPECT_EQ(engine.exitCode(), 0);
        std::ifstream in(dir.path / "book.lrn");
        std::vector<std::string> entries;
        std::string line;
        std::getline(in, line);  // the count
        while (std::getline(in, line)) entries.push_back(line);
        if (*c.entry) {
          EXPECT_EQ(entries, std::vector<std::string>{c.entry});
        } else {
          EXPECT_TRUE(entries.empty());
        }
      }
    }
  }
}

// A position set up from an EPD record ("epdload", tolvane6) begins a
// game as "setboard" does: the book moves of the game before are not
// learnt with the result of the game played from it.  1.e4 e5 from the
// book, then a king and pawn ending is set up, played and won, and "new"
// learns the game: nothing (epdload had taught 1...e5 as a win).
TEST(BookInGame, ASetUpPositionDropsTheLearningOfTheGameBefore) {
  TempDirectory dir("tolvane-booksetup");
  const uint32_t afterE4 = keyAfter("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  ASSERT_TRUE(writeBookFile((dir.path / "OPBKS.DAT").string(), {{afterE4, E7, E5, 9}, {0xfffffff0u, 0, 1, 1}}));
  const std::string ending = "8/8/8/4k3/8/8/4P3/4K3 w -";
  {
    std::ofstream epd(dir.path / "s.epd");
    epd << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"start\";\n" << ending << " - id \"kpk\";\n";
  }
  for (const std::string& setUp : {std::string("epdload s.epd 2"), "setboard " + ending + " - 0 1"}) {
    SCOPED_TRACE(setUp);
    std::filesystem::remove(dir.path / "book.lrn");
    EngineProcess engine(program("tolvane6"), {"xboard"}, dir.path.string());
    for (const char* l : {"protover 2", "new", "level 40 5 0", "easy", "time 30000", "otim 30000", "e2e4"})
      engine.send(l);
    ASSERT_NE(engine.waitForText("move e7e5", 10000), "");
    for (const std::string& l : {std::string("force"), setUp, std::string("sd 3"), std::string("go")}) engine.send(l);
    ASSERT_NE(engine.waitForText("move e1", 10000), "");
    for (const char* l : {"result 1-0 {White wins}", "new", "quit"}) engine.send(l);
    EXPECT_EQ(engine.exitCode(), 0);
    std::ifstream in(dir.path / "book.lrn");
    std::string count;
    std::getline(in, count);
    EXPECT_EQ(count, "0");
  }
}

}  // namespace
