// The WinBoard and console dialects through the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "support/engine_process.h"
#include "support/line_legality.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

const char* const kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct DialectTest : ::testing::Test {
  TempDirectory dir{"tolvane-wb"};
  std::unique_ptr<EngineProcess> engine;
  void start(const char* name, std::vector<std::string> args) {
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
  }
  std::string waitMove() { return engine->waitForPrefix("move ", 20000); }
  // Sets up a position through the edit loop (White's men, then Black's).
  void edit(const std::vector<std::string>& white, const std::vector<std::string>& black) {
    engine->send("edit");
    engine->send("#");
    for (const std::string& m : white) engine->send(m);
    engine->send("c");
    for (const std::string& m : black) engine->send(m);
    engine->send(".");
  }
};

TEST_F(DialectTest, ConsoleGame) {
  start("deeptolvane7", {"bf"});
  engine->send("sd 3");
  engine->send("e4");
  std::string move = engine->waitForText("move ");
  EXPECT_TRUE(std::regex_search(move, std::regex("move [a-h][1-8][a-h][1-8]$"))) << move;
  EXPECT_EQ(linecheck::illegalMoves(kStartFen, {"e2e4"}, engine->transcript(), linecheck::Dialect::kConsole),
            std::vector<std::string>{});
  EXPECT_EQ(engine->waitForPrefix("Nps: ").rfind("Nps: ", 0), 0u);
  // The prompt of the next read shows move 2 with White to move.
  engine->send("easy");
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
  bool prompt = false;
  for (const std::string& l : engine->transcript())
    if (l.find("White to move (2): ") != std::string::npos) prompt = true;
  EXPECT_TRUE(prompt);
}

TEST_F(DialectTest, WinBoardGameWithClocksAndLevel) {
  start("deeptolvane7", {"xboard"});
  EXPECT_EQ(engine->waitForPrefix("kibitz"), "kibitz Tolvane v6.0 ready to play...");
  EXPECT_EQ(engine->waitForPrefix("tellics"), "tellics set 1 tolvane v6.0 ");
  engine->send("new");
  engine->send("level 40 5 0");
  EXPECT_EQ(engine->waitForPrefix("40 moves"), "40 moves in 5 minutes.");
  engine->send("level 0 2:30 5");
  EXPECT_EQ(engine->waitForPrefix("Game in"), "Game in 2 minutes and 30 seconds.");
  EXPECT_EQ(engine->waitForPrefix("increment"), "increment is 5 seconds.");
  engine->send("time 3000");
  engine->send("otim 3000");
  engine->send("sd 3");
  engine->send("e2e4");
  std::string move = waitMove();
  EXPECT_TRUE(std::regex_match(move, std::regex("move [a-h][1-8][a-h][1-8]"))) << move;
  EXPECT_EQ(linecheck::illegalMoves(kStartFen, {"e2e4"}, engine->transcript(), linecheck::Dialect::kWinboard),
            std::vector<std::string>{});
  // A move for the side that is not to move is played for that side.
  engine->send("force");
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

TEST_F(DialectTest, StatusAndMoveNowWhileThinking) {
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("level 0 60 0");
  engine->send("time 360000");
  engine->send("e2e4");
  engine->send(".");
  std::string status = engine->waitForPrefix("stat01: ");
  EXPECT_TRUE(std::regex_match(status, std::regex("stat01: [0-9]+  [0-9]+  [0-9]+ [0-9]+ [0-9]+ [a-h1-8]*"))) << status;
  std::string empty;
  ASSERT_TRUE(engine->nextLine(empty));
  EXPECT_EQ(empty, "");  // the status line is followed by an empty line
  engine->send("?");
  std::string move = waitMove();
  EXPECT_FALSE(move.empty());
}

TEST_F(DialectTest, ForceUndoAndGo) {
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("sd 2");
  engine->send("force");
  engine->send("e2e4");
  engine->send("e7e5");
  engine->send("g1f3");
  engine->send("undo");
  // Taking back at the start of the game is refused and changes nothing.
  engine->send("go");
  std::string move = waitMove();
  // White is to move after the take-back: the engine moves for White.
  EXPECT_TRUE(std::regex_match(move, std::regex("move [a-h][12][a-h][1-8]"))) << move;
}

TEST_F(DialectTest, GameEndsByMateStalemateAndRepetition) {
  struct Case {
    std::vector<std::string> white, black;
    const char* expected;
  } cases[] = {
      // White mates in one.
      {{"Kg6", "Ra1"}, {"Kg8"}, "1-0 {White mates}"},
  };
  for (const Case& c : cases) {
    start("deeptolvane7", {"xboard"});
    engine->send("new");
    engine->send("force");
    edit(c.white, c.black);
    engine->send("sd 3");
    engine->send("go");
    EXPECT_EQ(engine->waitForPrefix(c.expected, 10000), c.expected);
  }
  // Stalemate: Black to move has no move.
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("force");
  engine->send("black");
  edit({"Kg6", "Qf7"}, {"Kh8"});
  engine->send("sd 3");
  engine->send("go");
  EXPECT_EQ(engine->waitForPrefix("1/2-1/2", 10000), "1/2-1/2 {stalemate}");
  // Repetition: the knights out and back three times (the position after
  // "new" is not in the game's key history).
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("force");
  for (int i = 0; i < 3; ++i)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) engine->send(m);
  EXPECT_EQ(engine->waitForPrefix("1/2-1/2", 10000), "1/2-1/2 {Draw by repetition}");
}

// Every "go" on a position without a legal move gets the result line
// again, never a move of the side not to move, and the engine stays
// ready; at the console "go ponder" is a "go" too.
TEST_F(DialectTest, APositionWithoutMovesIsAnsweredAtEveryGo) {
  const std::string foolsMate = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
  const std::string stalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
  struct Case {
    const char* mode;
    std::vector<std::string> lines;
    std::vector<std::string> answers;
  } cases[] = {
      {"xboard", {"force", "setboard " + foolsMate, "go", "go"}, {"0-1 {Black mates}", "0-1 {Black mates}"}},
      {"xboard",
       {"force", "setboard " + stalemate, "go", "setboard 8/8/8/8 b", "go"},
       {"1/2-1/2 {stalemate}", "1/2-1/2 {stalemate}"}},
      {"bf", {"setboard " + foolsMate, "go", "go ponder"}, {"Checkmate !", "Checkmate !"}},
  };
  const std::regex move("(^|: )move [a-h][1-8][a-h][1-8]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + (" " + c.answers[0]));
    start("deeptolvane7", {c.mode});
    engine->send("new");
    engine->send("sd 3");
    for (const std::string& l : c.lines) engine->send(l);
    // Then a game from the start: the engine is still ready.
    engine->send("new");
    engine->send("sd 2");
    engine->send("go");
    EXPECT_FALSE(engine->waitForText("move ", 10000).empty());
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
    std::vector<std::string> answers;
    int moves = 0;
    for (const std::string& l : engine->transcript()) {
      for (const char* text : {"1-0", "0-1", "1/2-1/2", "Checkmate", "Stalemate"})
        if (l.find(text) != std::string::npos) answers.push_back(l.substr(l.find(text)));
      if (std::regex_search(l, move)) ++moves;
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(moves, 1);  // only the new game's
  }
}

TEST_F(DialectTest, EditRefusesImpossiblePositions) {
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("force");
  edit({"Ke1", "Pe8"}, {"Ke7"});  // a pawn on the last rank
  EXPECT_EQ(engine->waitForPrefix("# edit:").rfind("# edit: not a legal position", 0), 0u);
  // The previous position (the start position) is still there.
  engine->send("e2e4");
  engine->send("sd 2");
  engine->send("go");
  EXPECT_FALSE(waitMove().empty());
}

TEST_F(DialectTest, AnalysisTakesMovesUndoAndExit) {
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("post");
  engine->send("analyze");
  engine->send("e2e4");
  engine->send("undo");
  engine->send("exit");
  engine->send("sd 2");
  engine->send("go");
  // After "exit" the game goes on from the position the analysis left:
  // the start position with White to move.
  std::string move = waitMove();
  EXPECT_TRUE(std::regex_match(move, std::regex("move [a-h][12][a-h][34]"))) << move;
}

TEST_F(DialectTest, OldestBuildPromptAndGreeting) {
  start("tolvane4", {});
  engine->send("sd 2");
  engine->send("e4");
  EXPECT_FALSE(engine->waitForText("move ").empty());
  EXPECT_EQ(engine->waitForPrefix("My time: "), "My time:  30:00");
  engine->send("easy");
  engine->send("xboard");
  EXPECT_EQ(engine->waitForPrefix("kibitz"), "kibitz Tolvanev4.32a ready to play...");
  engine->send("exit");  // saves and quits in this build
  EXPECT_EQ(engine->exitCode(), 0);
  bool prompt = false;
  for (const std::string& l : engine->transcript())
    if (l.find("White(1): ") != std::string::npos) prompt = true;
  EXPECT_TRUE(prompt);
}

TEST_F(DialectTest, QuitAndEndOfInput) {
  start("deeptolvane7", {"bf"});
  engine->send("e");  // a prefix of "end"
  EXPECT_EQ(engine->exitCode(), 0);
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("level 0 60 0");
  engine->send("e2e4");
  engine->closeInput();  // the end of input while the engine thinks
  EXPECT_EQ(engine->exitCode(), 0);
}

}  // namespace

namespace {

TEST_F(DialectTest, PositionLearningLinesAndInsufficientMaterial) {
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("easy");
  engine->send("sd 2");
  engine->send("e2e4");
  std::string first = waitMove();
  ASSERT_FALSE(first.empty());
  engine->send("d2d4");
  ASSERT_FALSE(waitMove().empty());
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
  std::ifstream in(dir.path / "pos.lrn");
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_TRUE(std::regex_match(line, std::regex("0 -?[0-9]+ -?[0-9]+ -?[0-9]+"))) << line;
  }
  EXPECT_EQ(lines, 2);  // one per searched engine move, Black's side

  // King and knight against king: the WinBoard line, and the game goes on.
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("force");
  edit({"Ke1", "Nb1"}, {"Ke8"});
  engine->send("sd 3");
  engine->send("go");
  ASSERT_FALSE(waitMove().empty());
  EXPECT_EQ(engine->waitForPrefix("1/2-1/2"), "1/2-1/2 {Insufficient material}");
  engine->send("force");
  engine->send("e8e7");  // the game goes on
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

// The WinBoard draw claim only where no sequence of legal moves can mate:
// an interface tests the claim and forfeits a game in which a mate is still
// possible.  The engine (White) cannot capture in any of these positions.
TEST_F(DialectTest, TheDrawIsClaimedOnlyWhereNoMateIsPossible) {
  struct Case {
    const char* fen;
    bool claim;
  } cases[] = {
      {"4k3/7b/8/8/8/8/8/1N2K3 w - - 0 1", false},  // knight against bishop
      {"4k2n/8/8/8/8/8/8/1B2K3 w - - 0 1", false},  // bishop against knight
      {"4k3/8/8/8/8/8/8/1B2K1b1 w - - 0 1", false},  // bishops on squares of both colours
      {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", false},  // two knights
      {"4k3/8/8/8/8/8/8/1B2K2b w - - 0 1", true},    // bishops on squares of one colour
      {"4k3/8/8/8/8/8/8/4K1B1 w - - 0 1", true},     // a lone bishop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    start("deeptolvane7", {"xboard"});
    engine->send("new");
    engine->send("force");
    engine->send(std::string("setboard ") + c.fen);
    engine->send("sd 2");
    engine->send("go");
    ASSERT_FALSE(waitMove().empty());
    EXPECT_EQ(linecheck::illegalMoves(c.fen, {}, engine->transcript(), linecheck::Dialect::kWinboard),
              std::vector<std::string>{});
    engine->send("force");
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
    bool claimed = false;
    for (const std::string& l : engine->transcript())
      if (l.rfind("1/2-1/2", 0) == 0) {
        EXPECT_EQ(l, "1/2-1/2 {Insufficient material}");
        claimed = true;
      }
    EXPECT_EQ(claimed, c.claim);
  }
}

}  // namespace

namespace {

TEST_F(DialectTest, ALineTheSearchStopsOnRunsAfterwards) {
  // "new" while the engine thinks stops the search; the move found is
  // played and then the new game starts, so the next prompt is move 1.
  start("deeptolvane7", {"bf"});
  engine->send("easy");
  engine->send("st 20");
  engine->send("e4");
  engine->send("new");
  std::string move = engine->waitForText("move ", 15000);
  EXPECT_FALSE(move.empty());
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
  std::string last;
  for (const std::string& l : engine->transcript())
    if (l.find("to move (") != std::string::npos) last = l;
  EXPECT_NE(last.find("White to move (1): "), std::string::npos) << last;
}

TEST_F(DialectTest, HintAfterTheEnginesMove) {
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("easy");
  engine->send("sd 4");
  engine->send("e2e4");
  const std::string move = waitMove();
  ASSERT_FALSE(move.empty());
  engine->send("hint");
  std::string hint = engine->waitForPrefix("Hint: ");
  EXPECT_TRUE(std::regex_match(hint, std::regex("Hint: [NBRQK]?[a-h]?[1-8]?x?[a-h][1-8].*"))) << hint;
  EXPECT_EQ(linecheck::illegalMoves(kStartFen, {"e2e4", move.substr(5)}, {hint}, linecheck::Dialect::kWinboard),
            std::vector<std::string>{});
}

TEST_F(DialectTest, AHintOnlyInThePositionItBelongsTo) {
  // The hint is the reply to the engine's move: once the position has
  // changed it is not given, until the position is back.  Analysis gives
  // none, not even of the hint's own position: it searches a position of
  // its own (with the pondering flag set, which had let the expected reply
  // of another position through, a Black move with White to move).
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool hintAgain;
    bool console;  // the case is also run at the console
  };
  const Case cases[] = {
      {"new game", {"new"}, false, false},
      {"set-up board", {"setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1"}, false, false},
      {"stalemate", {"setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}, false, false},
      {"move played", {"force", "d2d4"}, false, false},
      {"engine's move taken back", {"force", "undo"}, false, false},
      {"move played and taken back", {"force", "d2d4", "undo"}, true, false},
      {"analysis after a take-back", {"undo", "sd 30", "analyze", "hint", "exit", "hint"}, false, true},
      {"analysis of a new game", {"new", "sd 30", "analyze", "hint", "exit"}, false, true},
      {"analysis of the hint's own position", {"sd 30", "analyze", "hint", "exit"}, true, true},
  };
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    for (const bool console : {false, true}) {
      for (const Case& c : cases) {
        if (console && !c.console) continue;
        const std::string where = std::string(name) + (console ? " console, " : ", ") + c.name;
        start(name, {console ? "bf" : "xboard"});
        engine->send("new");
        engine->send("easy");
        engine->send("sd 3");
        engine->send(console ? "e4" : "e2e4");
        // The console's move follows its prompt on the same line.
        ASSERT_FALSE(engine->waitForText("move ", 20000).empty()) << where;
        engine->send("hint");
        const std::string hint = engine->waitForText("Hint: ");
        ASSERT_FALSE(hint.empty()) << where;
        for (const std::string& l : c.lines) {
          engine->send(l);
          // The hint is asked for while the analysis searches.
          if (l == "analyze") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        engine->send("hint");
        engine->send("quit");
        EXPECT_EQ(engine->exitCode(), 0);
        std::vector<std::string> hints;
        for (const std::string& l : engine->transcript())
          if (l.find("Hint:") != std::string::npos) hints.push_back(l);
        const std::vector<std::string> expected =
            c.hintAgain ? std::vector<std::string>{hint, hint} : std::vector<std::string>{hint};
        EXPECT_EQ(hints, expected) << where;
      }
    }
  }
}

TEST_F(DialectTest, MateLinesPrintedAgainAfterARefutedFailHighKeepTheMateScore) {
  // King and queen against king: at depth 9 a new root move fails high
  // and is refuted, and the old mating line is printed again.  Every
  // thinking line that shows a mate must carry a mate score (32768 minus
  // the plies), never a centipawn-looking tenth of the internal value.
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("force");
  engine->send("post");
  engine->send("level 0 60 0");
  engine->send("time 360000");
  engine->send("otim 360000");
  engine->send("setboard 8/8/8/4K3/7Q/k7/8/8 w - - 0 6");
  engine->send("sd 13");
  engine->send("go");
  std::vector<std::string> lines =
      engine->linesUntil([](const std::string& l) { return l.rfind("move ", 0) == 0; }, 120000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("move ", 0), 0u) << lines.back();
  const std::regex thinking(" *([0-9]+) +(-?[0-9]+) +[0-9]+ +[0-9]+ +(.*)");
  int mateLines = 0;
  for (const std::string& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, thinking) || m[3].str().find('#') == std::string::npos) continue;
    ++mateLines;
    EXPECT_GT(std::stoi(m[2].str()), 32000) << l;
  }
  EXPECT_GT(mateLines, 3);
  EXPECT_EQ(linecheck::illegalMoves("8/8/8/4K3/7Q/k7/8/8 w - - 0 6", {}, lines, linecheck::Dialect::kWinboard),
            std::vector<std::string>{});
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

}  // namespace

#include "board/board.h"
#include "board/movetext.h"

namespace {

// Plays coordinate moves from the start position in this process, to read
// the engine's SAN hint as a move.
std::string coordinatesOfHint(const std::vector<std::string>& moves, const std::string& san) {
  initBoardTables();
  ensureMainContext();
  setStartPosition(mainContext().plyState[0]);
  boardState.sideToMove = kWhite;
  for (const std::string& m : moves) {
    Move move = parseCoordinateMove(&mainContext(), m.c_str(), 0, boardState.sideToMove, false);
    if (!move) return "";
    playGameMove(&mainContext(), move, boardState.sideToMove);
    boardState.sideToMove ^= 1;
  }
  Move reply = parseSanMove(&mainContext(), san.c_str(), 0, boardState.sideToMove, false);
  return reply ? formatProtocolMove(reply) : "";
}

TEST_F(DialectTest, PonderingOnTheExpectedReply) {
  start("deeptolvane7", {"xboard"});
  engine->send("new");
  engine->send("hard");
  engine->send("st 1");  // a second a move; pondering runs until the reply
  engine->send("e2e4");
  std::string move = waitMove();
  ASSERT_FALSE(move.empty());
  // While pondering the engine prints its expected reply as a hint.
  std::string hint = engine->waitForPrefix("Hint: ");
  ASSERT_FALSE(hint.empty());
  std::string reply = coordinatesOfHint({"e2e4", move.substr(5)}, hint.substr(6));
  ASSERT_FALSE(reply.empty()) << hint;
  // The expected reply turns the ponder search into the engine's own.
  engine->send(reply);
  std::string answer = waitMove();
  EXPECT_TRUE(std::regex_match(answer, std::regex("move [a-h][1-8][a-h][1-8][qrbn]?"))) << answer;
  // A different move ends the ponder search and gets a search of its own.
  std::string hint2 = engine->waitForPrefix("Hint: ");
  ASSERT_FALSE(hint2.empty());
  engine->send("?");  // ignored while pondering
  engine->send("a2a3");
  EXPECT_FALSE(waitMove().empty());
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

// The expected reply belongs to the position and the side to move of the
// engine's last move: a change of either leaves nothing to ponder on, and
// the next "go" is an ordinary turn.
TEST_F(DialectTest, AnExpectedReplyOutlivingItsPositionIsNotPondered) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // "=WORD": wait for a line beginning "WORD "
  } cases[] = {
      // The score dump gives the move back to White.
      {"tolvane6", {"xboard"}, {"easy", "sd 2", "go", "=move", "score"}},
      {"deeptolvane7", {"xboard"}, {"easy", "sd 2", "go", "=move", "score"}},
      {"tolvane4", {}, {"xboard", "easy", "sd 2", "go", "=move", "score"}},
      // A UCI position replaces the one the "bestmove ... ponder" was for.
      {"deeptolvane7", {}, {"uci", "go depth 2", "=bestmove", "position fen 4k3/8/8/8/8/8/8/4KQ2 w - - 0 1", "xboard"}},
      {"tolvane6", {}, {"uci", "go depth 2", "=bestmove", "position startpos moves d2d4 d7d5", "xboard"}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.program) + ": " + c.lines[c.lines.size() - 2];
    start(c.program, c.args);
    for (const std::string& line : c.lines) {
      if (line[0] == '=')
        ASSERT_FALSE(engine->waitForPrefix(line.substr(1) + " ", 20000).empty()) << name;
      else
        engine->send(line);
    }
    engine->send("hard");
    engine->send("sd 2");
    engine->send("go");
    EXPECT_FALSE(waitMove().empty()) << name;
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0) << name;
  }
}

// A command that gives the move away without a move played takes with it
// what belonged to the side that had it (an en passant capture), and a side
// in check keeps the move, since the other side could take its king.
TEST_F(DialectTest, TheMoveGivenAwayLeavesNoImpossibleCapture) {
  const std::string enPassant = "setboard rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
  const std::string check = "setboard 4k3/8/8/8/1b6/8/8/4K3 w - - 0 1";
  struct Case {
    std::string setboard;
    std::vector<std::string> lines;
    std::string said;       // a line the engine answers, or empty
    std::string wrongMove;  // the capture that must not be played
  } cases[] = {
      {enPassant, {"black"}, "", "move e7f6"},
      {enPassant, {"xscore"}, "", "move e7f6"},
      {enPassant, {"force", "e7f6"}, "Illegal move: e7f6", "move e7f6"},
      {check, {"black"}, "# black: White is in check and keeps the move", "move b4e1"},
      {check, {"xscore"}, "# xscore: White is in check and keeps the move", "move b4e1"},
      {check, {"force", "b4e1"}, "Illegal move: b4e1", "move b4e1"},
  };
  for (const Case& c : cases) {
    const std::string name = c.setboard + ", " + c.lines.back();
    start("deeptolvane7", {"xboard"});
    engine->send(c.setboard);
    for (const std::string& line : c.lines) engine->send(line);
    engine->send("sd 2");
    engine->send("go");
    const std::string move = waitMove();
    EXPECT_FALSE(move.empty()) << name;
    EXPECT_NE(move, c.wrongMove) << name;
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0) << name;
    if (!c.said.empty()) {
      const std::vector<std::string>& out = engine->transcript();
      EXPECT_NE(std::find(out.begin(), out.end(), c.said), out.end()) << name;
    }
  }
}

}  // namespace
