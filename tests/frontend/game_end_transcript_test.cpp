// The end of a game through the real programs: a mate ends it before any
// draw by rule, and a "go" on a finished game is always answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/line_legality.h"

namespace {

using linecheck::wordsOf;

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

bool holds(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

bool isMove(const std::string& l) { return l.rfind("move ", 0) == 0; }

// Rook and king against king and three pawns, Black to move: 99 reversible
// half-moves without a position standing twice, after which White's rook
// mates on the hundredth (b2b1) or makes a quiet move (b2h2).
const char* const kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1";
const char* const kReversibleHalfMoves =
    "g8h8 a1a5 h8g8 a5a6 g8f8 g1g2 f8e7 a6a2 e7e6 a2f2 e6e5 g2f1 e5d5 f2f6 d5c4 f6e6 c4c3 e6e4 c3d2 e4b4 d2c3 "
    "b4b1 c3d4 b1c1 d4e4 c1d1 e4e3 d1d8 e3f4 d8h8 f4f5 h8b8 f5e5 f1e1 e5e4 e1d1 e4d5 b8b3 d5e4 b3g3 e4d4 g3g2 "
    "d4c3 d1e1 c3d4 g2g3 d4c4 g3g2 c4d3 g2h2 d3c4 e1d1 c4d3 h2h4 d3e3 h4a4 e3f3 a4g4 f3f2 g4h4 f2f1 d1d2 f1g1 "
    "h4c4 g1f1 c4d4 f1f2 d4d7 f2g1 d7d6 g1f2 d6b6 f2g1 b6b4 g1h2 d2c2 h2g2 b4b8 g2g3 b8a8 g3h3 a8a5 h3g3 c2d2 "
    "g3g2 a5e5 g2f1 d2d3 f1g1 d3c4 g1h2 c4c3 h2g1 e5e2 g1f1 e2b2 f1e1 c3d3 e1d1";

struct GameEndTranscript : ::testing::Test {
  TempDirectory dir{"tolvane-game-end"};
};

// The hundredth reversible half-move gives mate: the game is won, not
// drawn by the fifty-move rule (which had been tested first after the
// opponent's move), and a "go" on it says the mate again.  A quiet
// hundredth half-move is still a draw by the rule.
TEST_F(GameEndTranscript, AMateOnTheHundredthReversibleHalfMoveIsAMate) {
  ASSERT_EQ(wordsOf(kReversibleHalfMoves).size(), 99u);
  struct Case {
    const char* last;
    const char* result;  // the one result line expected
  };
  const Case cases[] = {{"b2b1", "1-0 {White mates}"}, {"b2h2", "1/2-1/2 {50 moves rule}"}};
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.last);
      const bool oldest = std::string(name) == "tolvane4";
      EngineProcess engine(program(name), {"xboard"}, dir.path.string());
      for (const char* l : {"new", "easy", "force"}) engine.send(l);
      engine.sendSetboard(kBackRank, oldest);
      engine.send("force");
      for (const std::string& m : wordsOf(kReversibleHalfMoves)) engine.send(m);
      engine.send(c.last);
      engine.send("go");
      if (std::string(c.last) == "b2b1") {
        ASSERT_NE(engine.waitForText(c.result), "");
      }
      engine.send("quit");
      EXPECT_EQ(engine.exitCode(), 0);
      const std::vector<std::string>& out = engine.transcript();
      EXPECT_TRUE(holds(out, c.result));
      EXPECT_NE(std::string(c.last) == "b2b1", holds(out, "50 moves rule"));
      EXPECT_FALSE(holds(out, "Illegal move"));
    }
  }
}

// The engine's own mate past the fifty-move mark (play went on after the
// claim of the hundredth half-move) is a mate too: the search had scored
// every move as a draw and the engine's turn had claimed the rule.
TEST_F(GameEndTranscript, TheEnginesOwnMatePastTheFiftyMoveMarkIsAMate) {
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    SCOPED_TRACE(name);
    EngineProcess engine(program(name), {"xboard"}, dir.path.string());
    for (const char* l : {"new", "easy", "force"}) engine.send(l);
    engine.sendSetboard(kBackRank, std::string(name) == "tolvane4");
    engine.send("force");
    // The hundredth half-move is quiet (the draw is claimed), then Black's
    // king and White's rook go on, and Rg1 mates on the 104th.
    for (const std::string& m : wordsOf(std::string(kReversibleHalfMoves) + " b2h2 d1e1 h2g2 e1d1")) engine.send(m);
    engine.send("go");
    ASSERT_NE(engine.waitForText("1-0 {White mates}"), "");
    engine.send("quit");
    EXPECT_EQ(engine.exitCode(), 0);
    // Nothing claimed after the engine's move.
    const std::vector<std::string>& out = engine.transcript();
    const auto move = std::find(out.begin(), out.end(), "move g2g1");
    ASSERT_NE(move, out.end());
    EXPECT_FALSE(holds({move, out.end()}, "50 moves rule"));
  }
}

// At the console the same, after an EPD set-up at the fifty-move limit:
// the opponent's mate on the hundredth half-move, the engine's own past it.
TEST_F(GameEndTranscript, AMateAfterAnEpdSetUpAtTheFiftyMoveLimitIsAMate) {
  struct Case {
    const char* record;
    const char* line;
  } cases[] = {{"6k1/5ppp/8/8/8/8/8/R5K1 w - - hmvc 99; fmvn 60;", "Ra8"},
               {"7k/8/6K1/8/8/8/8/5R2 w - - hmvc 100;", "go"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    std::ofstream((dir.path / "mate.epd").string()) << c.record << "\n";
    EngineProcess engine(program("tolvane6"), {"bf"}, dir.path.string());
    engine.send("epdload mate.epd 1");
    engine.send(c.line);
    ASSERT_NE(engine.waitForText("Checkmate !"), "");
    engine.send("quit");
    EXPECT_EQ(engine.exitCode(), 0);
    EXPECT_FALSE(holds(engine.transcript(), "50 move rule"));
  }
}

// The engine's own move that stalemates ends the game as the opponent's
// does, with the same texts, before anything else the turn says: Rxb2 is
// White's only move that does not lose, and leaves Black's king on a8 no
// square.  The result had come only at the next "go".
TEST_F(GameEndTranscript, TheEnginesOwnStalemateEndsTheGame) {
  const char* const kStalemateInOne = "k7/p7/P7/8/8/8/1q6/1R5K w - - 0 1";
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    for (const bool winboard : {true, false}) {
      SCOPED_TRACE(std::string(name) + (winboard ? ", WinBoard" : ", console"));
      const bool oldest = std::string(name) == "tolvane4";
      const char* result = winboard ? "1/2-1/2 {stalemate}" : "Stalemate !";
      std::vector<std::string> args;
      if (winboard) args.push_back("xboard");
      else if (!oldest) args.push_back("bf");
      EngineProcess engine(program(name), args, dir.path.string());
      for (const char* l : {"new", "easy"}) engine.send(l);
      if (winboard) engine.send("force");
      engine.sendSetboard(kStalemateInOne, oldest);
      engine.send("sd 4");
      engine.send("go");
      ASSERT_NE(engine.waitForText(result), "");
      engine.send("quit");
      EXPECT_EQ(engine.exitCode(), 0);
      const std::vector<std::string>& out = engine.transcript();
      const auto move = std::find_if(out.begin(), out.end(), [](const std::string& l) {
        return l.find("move b1b2") != std::string::npos;
      });
      ASSERT_NE(move, out.end());
      EXPECT_TRUE(holds({move, out.end()}, result));
      EXPECT_FALSE(holds(out, "resigns"));
      EXPECT_FALSE(holds(out, "offer draw"));
    }
  }
}

// A "go" on a game that ended by a draw claim (the engine's own, here by
// repetition and by the fifty-move rule) is a request to play on from the
// position, as xboard sends it when the user picks Machine White after
// Edit Game: the engine moves (it had stayed silent and lost on time).
TEST_F(GameEndTranscript, AGoAfterADrawByRuleIsAnswered) {
  struct Case {
    const char* name;
    const char* fen;  // nullptr: the start position
    std::string moves;
    const char* claim;
  };
  const Case cases[] = {
      {"repetition", nullptr, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "1/2-1/2 {Draw by repetition}"},
      {"fifty moves", kBackRank, std::string(kReversibleHalfMoves) + " b2h2", "1/2-1/2 {50 moves rule}"},
  };
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.name);
      EngineProcess engine(program(name), {"xboard"}, dir.path.string());
      for (const char* l : {"protover 2", "new", "level 0 0:03 0", "post", "force"}) engine.send(l);
      if (c.fen) engine.sendSetboard(c.fen, std::string(name) == "tolvane4");
      for (const std::string& m : wordsOf(c.moves)) engine.send(m);
      ASSERT_NE(engine.waitForText(c.claim), "");
      const bool whiteToMove = c.fen == nullptr;
      for (const char* l : {whiteToMove ? "black" : "white", "time 300", "otim 300",
                            whiteToMove ? "white" : "black", "go"})
        engine.send(l);
      EXPECT_NE(engine.waitFor(isMove, 20000), "");
      engine.send("quit");
      EXPECT_EQ(engine.exitCode(), 0);
    }
  }
}

}  // namespace
