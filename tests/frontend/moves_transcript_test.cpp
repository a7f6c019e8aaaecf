// Through the real programs: the engine never plays a move that is not
// legal in the interface's position, says so when it cannot play a move,
// and shows no result that is not true.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "support/engine_process.h"
#include "support/line_legality.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

bool isBestmove(const std::string& l) { return l.rfind("bestmove", 0) == 0; }

// Black's twenty first moves after 1.e4.
const std::regex kBlackFirstMove("([a-h]7[a-h][56]|b8[ac]6|g8[fh]6)");

struct MovesTest : ::testing::Test {
  TempDirectory dir{"tolvane-moves"};
  std::unique_ptr<EngineProcess> engine;
  void start(const char* name, std::vector<std::string> args = {}) {
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
  }
  void quit() {
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
  }
  // The move of the engine's next "move " line.
  std::string nextMove(int timeoutMs = 20000) {
    std::string l = engine->waitForPrefix("move ", timeoutMs);
    return l.empty() ? "" : l.substr(5);
  }
};

// A search, an analysis or a book edit asked for while the engine thinks
// waits for the move: the move stays legal and the program ends normally.
TEST_F(MovesTest, AnalyzeAndBookEditWaitWhileTheEngineThinks) {
  struct Case {
    const char* mode;
    const char* move;
  };
  for (const Case& c : {Case{"bf", "e4"}, Case{"xboard", "e2e4"}}) {
    SCOPED_TRACE(c.mode);
    start("deeptolvane7", {c.mode});
    engine->send("new");
    engine->send("st 1");
    engine->send(c.move);
    engine->send("analyze");
    engine->send("mb8c6p");
    std::string reply = nextMove();
    EXPECT_TRUE(std::regex_match(reply, kBlackFirstMove)) << reply;
    engine->send("exit");
    quit();
  }
}

// A line longer than the input buffer is refused whole with a message,
// never cut into a different position.
TEST_F(MovesTest, OverlongPositionLineIsRefusedNotCut) {
  start("deeptolvane7");
  engine->send("uci");
  ASSERT_EQ(engine->waitForPrefix("uciok"), "uciok");
  engine->send("position startpos moves e2e4");
  std::string line = "position startpos moves e2e4";
  while (line.size() < 9000) line += " g8f6 g1f3 f6g8 f3g1";
  engine->send(line);
  EXPECT_NE(engine->waitForPrefix("info string input line longer").size(), 0u);
  engine->send("go depth 3");
  std::string best = engine->waitFor(isBestmove);
  ASSERT_GE(best.size(), 13u);
  EXPECT_TRUE(std::regex_match(best.substr(9, 4), kBlackFirstMove)) << best;
  quit();
}

// "setboard FEN" sets the position (both engines with the protocol's
// setboard); a FEN that cannot be read is refused with a message.
TEST_F(MovesTest, SetboardSetsThePositionOfTheLine) {
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    SCOPED_TRACE(name);
    start(name, {"xboard"});
    engine->send("new");
    engine->send("force");
    engine->send("setboard 8/8/8 w - - 0 1");
    EXPECT_EQ(engine->waitForPrefix("# setboard"), "# setboard: not a position; the board is unchanged");
    engine->send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine->send("st 1");
    engine->send("go");
    std::string move = nextMove();
    EXPECT_TRUE(std::regex_match(move, std::regex("e1(d1|d2|f1|f2)|e2e3|e2e4"))) << move;
    quit();
  }
}

// A FEN without its side to move, or with a side that is neither "w" nor
// "b", is refused as every FEN that is no position: the board stays, and
// the engine's next move is one of that board (Black's, after 1.e4).
TEST_F(MovesTest, AFenWithoutASideToMoveIsRefused) {
  const std::string kings = "4k3/8/8/8/8/8/8/4K3";
  const char* const sides[] = {"", " ", " x", " x - - 0 1", " white - - 0 1", " - - 0 1"};
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    SCOPED_TRACE(name);
    start(name);
    engine->send("uci");
    for (const char* side : sides) {
      engine->send("position startpos moves e2e4");
      engine->send("position fen " + kings + side + " moves e1d1 e8d8");
      EXPECT_EQ(engine->waitForPrefix("info string position"),
                "info string position: not a legal position; the board is unchanged")
          << "[" << side << "]";
      engine->send("go depth 1");
      const std::string best = engine->waitFor(isBestmove);
      ASSERT_GE(best.size(), 13u) << "[" << side << "]";
      EXPECT_TRUE(std::regex_match(best.substr(9, 4), kBlackFirstMove)) << "[" << side << "] " << best;
    }
    quit();
  }
  // "setboard FEN"; the oldest build reads the FEN as the next line.
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    SCOPED_TRACE(name);
    const bool oldest = std::string(name) == "tolvane4";
    start(name, {"xboard"});
    for (const char* side : sides) {
      engine->send("new");
      engine->send("sd 1");  // the oldest build's "new" drops the depth
      engine->send("force");
      engine->send("e2e4");
      engine->sendSetboard(kings + side, oldest);
      EXPECT_EQ(engine->waitForPrefix("# setboard"), "# setboard: not a position; the board is unchanged")
          << "[" << side << "]";
      engine->send("go");
      const std::string move = nextMove();
      EXPECT_TRUE(std::regex_match(move, kBlackFirstMove)) << "[" << side << "] " << move;
    }
    quit();
  }
}

// "protover 2" is answered with the features the engine has; the
// interface's answers to them are no moves.
TEST_F(MovesTest, ProtoverGetsFeaturesAndBadMovesGetIllegalMove) {
  struct Case {
    const char* name;
    const char* features;
  };
  for (const Case& c : {Case{"deeptolvane7", "feature myname=\"Deep Tolvane 7.0-64\" setboard=1 sigint=0 nps=0 done=1"},
                        Case{"tolvane6", "feature myname=\"Tolvane 6.0\" setboard=1 sigint=0 nps=0 done=1"},
                        Case{"tolvane4", "feature myname=\"Tolvane 4.32a\" analyze=0 sigint=0 nps=0 done=1"}}) {
    SCOPED_TRACE(c.name);
    start(c.name, {"xboard"});
    engine->send("xboard");
    engine->send("protover 2");
    EXPECT_EQ(engine->waitForPrefix("feature", 2000), c.features);
    engine->send("accepted myname");
    engine->send("rejected sigint");
    engine->send("new");
    engine->send("force");
    engine->send("e2e5");
    EXPECT_EQ(engine->waitForPrefix("Illegal move"), "Illegal move: e2e5");
    engine->send("z9z9");
    EXPECT_EQ(engine->waitForPrefix("Illegal move"), "Illegal move: z9z9");
    quit();
  }
  // At the console too.
  start("deeptolvane7", {"bf"});
  engine->send("easy");
  engine->send("e5");
  EXPECT_NE(engine->waitForText("Illegal move: e5"), "");
  quit();
}

// With "OwnBook" false the engine plays no book move.
TEST_F(MovesTest, OwnBookFalsePlaysNoBookMove) {
  initBoardTables();
  ensureMainContext();
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
  const uint32_t afterE4 = bookKey(mainContext().pos.board);
  ASSERT_TRUE(writeBookFile((dir.path / "OPBKS.DAT").string(), {{afterE4, H7, H5, 9}, {0xfffffff0u, 0, 1, 1}}));
  start("deeptolvane7");
  engine->send("uci");
  ASSERT_EQ(engine->waitForPrefix("uciok"), "uciok");
  engine->send("position startpos moves e2e4");
  engine->send("go depth 4");
  EXPECT_EQ(engine->waitFor(isBestmove), "bestmove h7h5");
  engine->send("setoption name OwnBook value false");
  engine->send("position startpos moves e2e4");
  engine->send("go depth 4");
  std::string best = engine->waitFor(isBestmove);
  EXPECT_EQ(best.find("h7h5"), std::string::npos) << best;
  engine->send("setoption name OwnBook value true");
  engine->send("position startpos moves e2e4");
  engine->send("go depth 4");
  EXPECT_EQ(engine->waitFor(isBestmove), "bestmove h7h5");
  quit();
}

}  // namespace

namespace {

// A fail-low or fail-high line whose bound is a window limit shows no
// mate: here Black is mated only in the real mate lines, at most a few
// dozen moves away.
TEST_F(MovesTest, BoundLinesAtTheWindowLimitShowNoMate) {
  start("deeptolvane7");
  engine->send("uci");
  ASSERT_EQ(engine->waitForPrefix("uciok"), "uciok");
  engine->send("position fen 5n2/4Q1k1/8/8/4K3/8/8/8 b - - 10 80");
  engine->send("go depth 11");
  std::vector<std::string> lines = engine->linesUntil(isBestmove, 60000);
  ASSERT_FALSE(lines.empty());
  const std::regex score(" score (cp|mate) (-?[0-9]+)");
  for (const std::string& l : lines) {
    std::smatch m;
    if (!std::regex_search(l, m, score)) continue;
    if (m[1] == "mate") {
      EXPECT_LE(std::abs(std::stoi(m[2])), 50) << l;
    }
  }
  EXPECT_EQ(lines.back().rfind("bestmove", 0), 0u);
  const char* fen = "5n2/4Q1k1/8/8/4K3/8/8/8 b - - 10 80";
  EXPECT_EQ(linecheck::illegalMoves(fen, {}, lines, linecheck::Dialect::kUci), std::vector<std::string>{});
  quit();
  // WinBoard shows mates as 32768 minus the distance: nothing beyond.
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("setboard 5n2/4Q1k1/8/8/4K3/8/8/8 b - - 10 80");
  engine->send("sd 11");
  engine->send("go");
  lines = engine->linesUntil([](const std::string& l) { return l.rfind("move ", 0) == 0; }, 60000);
  const std::regex thinking("^ ([0-9]+) +(-?[0-9]+) ");
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_search(l, m, thinking)) {
      EXPECT_LT(std::abs(std::stoi(m[2])), 32768) << l;
    }
  }
  EXPECT_EQ(linecheck::illegalMoves(fen, {}, lines, linecheck::Dialect::kWinboard), std::vector<std::string>{});
  quit();
}

}  // namespace

namespace {

// Numbers from outside are held within their ranges: a contempt far
// beyond the advertised 50 counts as 50 (a draw worth 46 in a WinBoard
// thinking line of a bare-kings ending), and a level of huge minutes
// does not overflow.
TEST_F(MovesTest, NumbersFromOutsideStayInRange) {
  const std::regex drawLine("^ 8 +46 ");
  auto expectDrawOf46 = [&] {
    engine->send("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    engine->send("sd 8");
    engine->send("go");
    std::vector<std::string> lines =
        engine->linesUntil([](const std::string& l) { return l.rfind("move ", 0) == 0; });
    bool seen = false;
    for (const std::string& l : lines) seen = seen || std::regex_search(l, drawLine);
    EXPECT_TRUE(seen) << "no depth-8 line with the draw score 46";
  };
  start("deeptolvane7", {"xboard"});
  engine->send("easy");
  engine->send("contempt 999999999");
  expectDrawOf46();
  engine->send("level 0 35791395 0");
  EXPECT_EQ(engine->waitForPrefix("Game in"), "Game in 1000000 minutes.");
  quit();

  start("deeptolvane7");
  engine->send("uci");
  ASSERT_EQ(engine->waitForPrefix("uciok"), "uciok");
  engine->send("setoption name Contempt factor value 2147483647");
  engine->send("xboard");
  engine->send("easy");
  expectDrawOf46();
  quit();

  {
    std::ofstream settings(dir.path / "deeptolvane7wb.res");
    settings << "CONTEMPT 2147483647\n";
  }
  start("deeptolvane7", {"xboard"});
  engine->send("easy");
  expectDrawOf46();
  quit();
}

}  // namespace
