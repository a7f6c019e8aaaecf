// Every move of every line the programs print while they search is legal
// where it stands: searches of positions with pins and checks in each
// dialect of each program, every line replayed with the engine's own
// move generator; a SAN text must tell the men apart without its mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

#include "support/engine_process.h"
#include "support/line_legality.h"

namespace {

using linecheck::Dialect;

std::string program(const std::string& name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

const char* dialectName(Dialect d) {
  return d == Dialect::kUci ? "UCI" : d == Dialect::kWinboard ? "WinBoard" : "console";
}

// The checker finds what it is there to find: the illegal move of each
// dialect's line, and nothing in a legal one.
TEST(LineLegality, FindsTheMoveThatIsNotLegalWhereItStands) {
  const char* promotion = "8/6P1/8/k7/2Q5/3P4/5P2/7K w - - 0 1";
  const char* pinned = "5B2/q3r3/8/2k1N3/8/3pK2N/3PQ3/R7 w - - 0 1";  // the knight on e5 is pinned
  const char* rooks = "5r1k/qp4pp/p3Q3/P3p3/1P2b3/5B2/2P2rPP/3R1RK1 b - - 2 30";
  struct Case {
    const char* fen;
    std::vector<std::string> gameMoves;
    const char* line;
    Dialect dialect;
    size_t faults;
  } cases[] = {
      // After g7g8q the queen on c4 covers b4.
      {promotion, {}, "info depth 1 seldepth 4 score mate 03 lowerbound time 0 nodes 56 nps 56000 pv  g7g8q  a5b4",
       Dialect::kUci, 1},
      {promotion, {}, "info depth 1 seldepth 4 score mate 03 time 0 nodes 57 nps 57000 pv  g7g8q a5b6 g8b8",
       Dialect::kUci, 0},
      {promotion, {}, "bestmove g7g8q ponder a5b4", Dialect::kUci, 1},
      {promotion, {}, "info multipv 2 depth 1 seldepth 2 score cp 0 time 0 nodes 9 nps 9000 pv c4c5 a5b5 c5c4",
       Dialect::kUci, 1},
      {pinned, {}, " 2  1232    0       567         1. Qf1 Qc7 2. Ne5xd3+ Kd6+ 3. Bxe7+ Kxe7", Dialect::kWinboard, 1},
      {pinned, {}, " 3  1606    0       2660        1. Rxa7 dxe2 2. Kxe2 Kb6 3. Rxe7", Dialect::kWinboard, 0},
      {pinned, {}, "02/10   0:00  12.32  1. Qf1 Qc7 2. Ne5xd3+ Kd6+", Dialect::kConsole, 1},
      {pinned, {}, "White to move (1): 03/11   0:00  16.06  1. Rxa7 dxe2 2. Kxe2 Kb6 3. Rxe7", Dialect::kConsole, 0},
      {pinned, {}, "move e5d3", Dialect::kWinboard, 1},
      {pinned, {"a1a7"}, "Black to move (1): Hint: dxe2", Dialect::kConsole, 0},
      {pinned, {"a1a7", "d3e2"}, "01/06   0:00  16.06  2. Kxe2 Kb6 3. Rxe7", Dialect::kConsole, 0},
      {pinned, {"a1a7", "d3e2"}, "01/06   0:00  16.06  2. Kxe2 Kb6 3. Ne5d3", Dialect::kConsole, 1},
      // Both rooks take on f3: the check mark does not tell them apart.
      {rooks, {}, " 5  473     0       23331       1. ... Rxf3+ 2. Qb6", Dialect::kWinboard, 1},
      {rooks, {}, " 5  473     0       23331       1. ... R2xf3+ 2. Qb6", Dialect::kWinboard, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linecheck::illegalMoves(c.fen, c.gameMoves, {c.line}, c.dialect).size(), c.faults) << c.line;
}

// One program in one dialect: each search set up from a FEN, with every
// line shown and no pondering, its lines checked against its position.
class Lines : public ::testing::Test {
 protected:
  TempDirectory dir{"tolvane-lines"};
  std::unique_ptr<EngineProcess> engine;
  std::string name;
  Dialect dialect = Dialect::kUci;

  void start(const std::string& programName, Dialect d) {
    name = programName;
    dialect = d;
    const bool oldest = name == "tolvane4";
    std::vector<std::string> args;
    if (!oldest && d != Dialect::kUci) args.push_back(d == Dialect::kWinboard ? "xboard" : "bf");
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
    if (d == Dialect::kUci) {
      engine->send("uci");
      engine->waitForPrefix("uciok");
      engine->send("setoption name Ponder value false");
      engine->send("setoption name OwnBook value false");
    } else {
      if (oldest && d == Dialect::kWinboard) engine->send("xboard");
      engine->send("easy");
      if (d == Dialect::kWinboard) engine->send("post");
    }
    // Every line, however few nodes it took.
    engine->send(name == "deeptolvane7" ? "stoj=0" : "noise=0");
  }

  // The lines of one search to `depth` of `fen` after `gameMoves` (only
  // in UCI; elsewhere the game starts at `fen`), up to the move.
  std::vector<std::string> search(const std::string& fen, const std::vector<std::string>& gameMoves, int depth) {
    if (dialect == Dialect::kUci) {
      std::string position = "position fen " + fen;
      if (!gameMoves.empty()) position += " moves";
      for (const std::string& m : gameMoves) position += " " + m;
      engine->send(position);
      engine->send("go depth " + std::to_string(depth));
      return engine->linesUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, 30000);
    }
    if (gameMoves.empty()) {
      engine->send("new");
      if (dialect == Dialect::kWinboard) engine->send("force");
      engine->sendSetboard(fen, name == "tolvane4");
      engine->send("sd " + std::to_string(depth));
      engine->send("go");
    } else {
      engine->send(gameMoves.back());
    }
    static const std::regex moveLine(R"(^(?:.*: )?move \S+ *$)");
    return engine->linesUntil([](const std::string& l) { return std::regex_match(l, moveLine); }, 30000);
  }

  // The move of a search's last line ("move X" or "bestmove X"), and the
  // reply: the one the engine expects when it names a legal one (UCI),
  // else the first legal move.
  std::vector<std::string> playedAndReply(const std::string& fen, const std::vector<std::string>& lines) {
    const size_t at = lines.empty() ? std::string::npos : lines.back().rfind("move ");
    if (at == std::string::npos) return {};
    const std::vector<std::string> words = linecheck::wordsOf(lines.back().substr(at));
    if (words.size() < 2 || words[1] == "0000") return {};
    std::vector<std::string> moves{words[1]};
    const std::vector<std::string> replies = linecheck::legalMoves(fen, moves);
    if (replies.empty()) return {};
    const bool expected = words.size() >= 4 && words[2] == "ponder" &&
                          std::find(replies.begin(), replies.end(), words[3]) != replies.end();
    moves.push_back(expected ? words[3] : replies.front());
    return moves;
  }

  // A search of each position, and one more after the engine's move and a
  // reply: no printed move is illegal.  Outside UCI the hint after the
  // engine's move is checked too (the oldest build has none).
  void checkSearches(const std::string& programName, Dialect d) {
    start(programName, d);
    struct Case {
      const char* fen;
      int depth;
    } cases[] = {
        // A pinned knight's capture with check, where the rook pinning it
        // is pinned itself, so that no reply takes the king: the
        // quiescence search takes it for a move, in the third place of a
        // line, as the expected reply after one ply, and deeper.
        {"5B2/q3r3/8/2k1N3/8/3pK2N/3PQ3/R7 w - - 0 1", 4},
        {"5B2/4r3/7P/2kbN3/2b5/3pK1p1/3P4/8 b - - 0 1", 1},
        {"5B2/4r3/8/1Pk1Np2/8/3pK3/3P4/5Q2 b - - 0 1", 4},
        {"1k2r2Q/1P3bR1/2p5/P3N3/5P2/4K3/8/8 w - - 0 1", 4},
        {"8/6P1/8/k7/2Q5/3P4/5P2/7K w - - 0 1", 4},
        {"8/8/8/3k4/8/3K4/3Q4/8 w - - 0 1", 4},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3},
        // Both rooks take on f3, and only one of the captures checks.
        {"5r1k/qp4pp/p3Q3/P3p3/1P2b3/5B2/2P2rPP/3R1RK1 b - - 2 30", 5},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " " + dialectName(d) + " " + c.fen);
      std::vector<std::string> lines = search(c.fen, {}, c.depth);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(linecheck::illegalMoves(c.fen, {}, lines, d), std::vector<std::string>{});
      const std::vector<std::string> moves = playedAndReply(c.fen, lines);
      if (moves.empty()) continue;
      if (d != Dialect::kUci && name != "tolvane4") {
        engine->send("hint");
        const std::string hint = engine->waitForText("Hint: ", 10000);
        EXPECT_FALSE(hint.empty());
        EXPECT_EQ(linecheck::illegalMoves(c.fen, {moves[0]}, {hint}, d), std::vector<std::string>{});
      }
      lines = search(c.fen, moves, c.depth);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(linecheck::illegalMoves(c.fen, moves, lines, d), std::vector<std::string>{});
    }
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
  }
};

TEST_F(Lines, ReferenceEngineInUci) { checkSearches("deeptolvane7", Dialect::kUci); }
TEST_F(Lines, ReferenceEngineInWinBoard) { checkSearches("deeptolvane7", Dialect::kWinboard); }
TEST_F(Lines, ReferenceEngineAtTheConsole) { checkSearches("deeptolvane7", Dialect::kConsole); }
TEST_F(Lines, VersionSixInUci) { checkSearches("tolvane6", Dialect::kUci); }
TEST_F(Lines, VersionSixInWinBoard) { checkSearches("tolvane6", Dialect::kWinboard); }
TEST_F(Lines, VersionSixAtTheConsole) { checkSearches("tolvane6", Dialect::kConsole); }
TEST_F(Lines, OldestBuildInWinBoard) { checkSearches("tolvane4", Dialect::kWinboard); }
TEST_F(Lines, OldestBuildAtTheConsole) { checkSearches("tolvane4", Dialect::kConsole); }

// A new root move fails high at depth 1 on an exact entry that the
// previous search left: the reply announced with it is legal after it,
// not the reply searched to an earlier root move (Ka5-b4, which after
// g7g8q walks into the queen on c4; Bf7-e8, which after Rxf7 is no move
// at all).
TEST_F(Lines, TheReplyOfAFailHighIsLegalAfterItsMove) {
  struct Case {
    const char* fen;
    const char* rootMove;
  } cases[] = {
      {"8/6P1/8/k7/2Q5/3P4/5P2/7K w - - 0 1", "g7g8q"},
      {"1k2r2Q/1P3bR1/2p5/P3N3/5P2/4K3/8/8 w - - 0 1", "g7f7"},
  };
  for (const char* programName : {"deeptolvane7", "tolvane6"}) {
    start(programName, Dialect::kUci);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(programName) + " " + c.fen);
      search(c.fen, {}, 5);
      const std::vector<std::string> lines = search(c.fen, {}, 1);
      const std::string announcement = std::string(" pv  ") + c.rootMove;
      bool announced = false;
      for (const std::string& l : lines)
        if (l.find(" lowerbound ") != std::string::npos && l.find(announcement) != std::string::npos) announced = true;
      EXPECT_TRUE(announced);
      EXPECT_EQ(linecheck::illegalMoves(c.fen, {}, lines, Dialect::kUci), std::vector<std::string>{});
    }
  }
}

// After a reply other than the one expected, the first line the next
// search shows (here the fail low of depth 2) is a line of its own
// position, not what was left of the previous search's line.
TEST_F(Lines, AFailLowShowsTheLineOfItsOwnPosition) {
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const std::vector<std::string> before = {"e2a6", "e8g8", "c3b5", "f6h5"};
  std::vector<std::string> after = before;
  after.insert(after.end(), {"b5c7", "a8e8"});
  for (const char* programName : {"deeptolvane7", "tolvane6"}) {
    SCOPED_TRACE(programName);
    start(programName, Dialect::kUci);
    search(fen, before, 4);
    const std::vector<std::string> lines = search(fen, after, 3);
    bool failedLow = false;
    for (const std::string& l : lines) failedLow = failedLow || l.find(" upperbound ") != std::string::npos;
    EXPECT_TRUE(failedLow);
    EXPECT_EQ(linecheck::illegalMoves(fen, after, lines, Dialect::kUci), std::vector<std::string>{});
  }
}

// While the engine ponders on the expected reply, its lines begin with
// the move after that reply: White's next move when the engine plays
// White, Black's of the same number when it plays Black.
TEST_F(Lines, PonderLinesNumberTheMoveAfterTheReply) {
  const std::string fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
  static const std::regex moveLine(R"(^(?:.*: )?move \S+ *$)");
  static const std::regex firstNumber(R"(^ *\d+ +-?\d+ +\d+ +\d+ +(\d+\. (\.\.\. )?)\S+.*$)");
  for (const char* programName : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    for (const bool engineWhite : {true, false}) {
      SCOPED_TRACE(std::string(programName) + (engineWhite ? " as White" : " as Black"));
      start(programName, Dialect::kWinboard);
      engine->send("hard");
      engine->send("new");
      engine->send("force");
      engine->sendSetboard(fen, name == "tolvane4");
      engine->send("sd 4");
      if (!engineWhite) engine->send("f1d3");
      engine->send("go");
      engine->linesUntil([](const std::string& l) { return std::regex_match(l, moveLine); }, 30000);
      std::smatch m;
      const std::string pondered = engine->waitFor(
          [&](const std::string& l) { return std::regex_match(l, firstNumber); }, 30000);
      ASSERT_TRUE(std::regex_match(pondered, m, firstNumber)) << pondered;
      EXPECT_EQ(m[1].str(), engineWhite ? "2. " : "2. ... ") << pondered;
      engine->send("quit");
      EXPECT_EQ(engine->exitCode(), 0);
    }
  }
}

}  // namespace
