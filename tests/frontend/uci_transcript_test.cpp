// The UCI dialect through the real program: exact handshakes, searches
// and their single "bestmove", pondering and analysis without losing a
// line.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>

#include "support/engine_process.h"
#include "support/line_legality.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

const char* const kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// No move of the lines of a search of `fen` after `moves` is illegal.
void expectLegalLines(const std::string& fen, const std::vector<std::string>& moves,
                      const std::vector<std::string>& lines) {
  // The illegal moves themselves are compared with an empty list, rather than their count with
  // zero, so that a failure prints them.
  EXPECT_EQ(linecheck::illegalMoves(fen, moves, lines, linecheck::Dialect::kUci), std::vector<std::string>{});
}

// Each test runs its engine in a temporary directory of its own, so files such as book.lrn do not
// pass from one test to the next. The directory is declared before the engine: members are
// destroyed in reverse order, so the engine object goes first.
struct UciTest : ::testing::Test {
  TempDirectory dir{"tolvane-uci"};
  std::unique_ptr<EngineProcess> engine;
  // The engine gets no arguments; the test chooses the dialect by sending "uci" itself. A second
  // call replaces the engine, so a test that starts several quits each one and reads its exit code
  // first.
  void start(const char* name = "deeptolvane7") {
    engine = std::make_unique<EngineProcess>(program(name), std::vector<std::string>{}, dir.path.string());
  }
  // Every line up to "bestmove", and the count of bestmove lines seen then.
  std::vector<std::string> untilBestmove(int timeoutMs = 20000) {
    // Matched by its beginning, since the line carries a move and may carry more after it. Callers
    // assert that the result is not empty before they use back(), which is undefined on an empty
    // vector.
    return engine->linesUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, timeoutMs);
  }
};

TEST_F(UciTest, HandshakeOfTheReferenceEngine) {
  start();
  engine->send("uci");
  std::vector<std::string> lines = engine->linesUntil([](const std::string& l) { return l == "uciok"; });
  // The whole list is compared, so the order of the options, the empty first line and the blank at
  // the end of the two path defaults all count. An option added to the engine or given another
  // range has to be changed here too.
  std::vector<std::string> expected = {
      "",
      "id name Deep Tolvane 7.0-64",
      "id author Orlem Vastrik",
      "option name Hash type spin default 4 min 4 max 1600",
      "option name MultiPV type spin default 1 min 1 max 20",
      "option name NalimovPath type string default c:\\ ",
      "option name BookPath type string default .\\ ",
      "option name NalimovCache type spin default 16 min 8 max 32",
      "option name Ponder type check default true",
      "option name OwnBook type check default true",
      "option name Use TB type check default true",
      "option name Use Learning type check default true",
      "option name Contempt factor type spin default 0 min -50 max 50",
      "option name Clear Hash type check default false",
      "option name Clear Learning type check default false",
      "option name UCI_ShowRefutations type check default false",
      "option name Threads type spin default 1 min 1 max 2",
      "option name PawnStructure type spin default 100 min 50 max 200",
      "option name PassedPawn type spin default 100 min 50 max 200",
      "option name PassedPawnEndgame type spin default 100 min 50 max 200",
      "option name Attack type spin default 100 min 50 max 200",
      "option name Safety type spin default 100 min 50 max 200",
      "option name Development type spin default 100 min 50 max 200",
      "option name BishopPair type spin default 100 min 50 max 200",
      "option name KnightEval type spin default 100 min 50 max 200",
      "option name BishopEval type spin default 100 min 50 max 200",
      "option name RookEval type spin default 100 min 50 max 200",
      "option name QueenEval type spin default 100 min 50 max 200",
      "uciok",
  };
  EXPECT_EQ(lines, expected);
  engine->send("isready");
  EXPECT_EQ(engine->waitForPrefix("readyok"), "readyok");
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

TEST_F(UciTest, HandshakeOfVersionSix) {
  start("tolvane6");
  engine->send("uci");
  std::vector<std::string> lines = engine->linesUntil([](const std::string& l) { return l == "uciok"; });
  // Unlike the list of version 7.0, this one has Hash up to 200, the two Clear options as buttons
  // without a default, a Style choice, and neither Threads nor the evaluation weights.
  std::vector<std::string> expected = {
      "",
      "id name Tolvane 6.0",
      "id author Orlem Vastrik",
      "option name Hash type spin default 4 min 4 max 200",
      "option name MultiPV type spin default 1 min 1 max 20",
      "option name NalimovPath type string default c:\\ ",
      "option name BookPath type string default .\\ ",
      "option name NalimovCache type spin default 16 min 8 max 32",
      "option name Ponder type check default true",
      "option name OwnBook type check default true",
      "option name Use TB type check default true",
      "option name Use Learning type check default true",
      "option name Contempt factor type spin default 0 min -50 max 50",
      "option name Clear Hash type button",
      "option name Clear Learning type button",
      "option name Style type combo default Normal var Normal var Gambit",
      "uciok",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(UciTest, MateInOneIsFoundAndReported) {
  start();
  engine->send("uci");
  engine->waitForPrefix("uciok");
  // Rook a8 mates on the back rank, as Black's own pawns on f7, g7 and h7 shut the king in.
  engine->send("position fen 6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1");
  engine->send("go depth 4");
  std::vector<std::string> lines = untilBestmove();
  ASSERT_FALSE(lines.empty());
  // The 13 characters are "bestmove " and the four of the move; whatever follows the move is left
  // out of the comparison.
  EXPECT_EQ(lines.back().substr(0, 13), "bestmove a1a8");
  expectLegalLines("6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1", {}, lines);
  bool mate = false;
  for (const std::string& l : lines) {
    // Mate distances are written with two digits, so a mate in one reads "01" and not "1".
    if (l.find("score mate 01") != std::string::npos) mate = true;
    // Every score is valid UCI.
    if (l.rfind("info", 0) == 0 && l.find(" score ") != std::string::npos) {
      // The blank or line end after the number rejects a score with anything attached, such as "cp
      // 1.23" in the console's form. A bare sign, which scoreText gives for scores out of range,
      // fails as well.
      EXPECT_TRUE(std::regex_search(l, std::regex(" score (cp -?[0-9]+|mate -?[0-9]+)( |$)"))) << l;
    }
  }
  EXPECT_TRUE(mate);
}

TEST_F(UciTest, PromotionsAreWrittenInLowerCase) {
  start();
  engine->send("uci");
  engine->send("position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1");  // c8=Q mates
  engine->send("go depth 3");
  std::vector<std::string> lines = untilBestmove();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 14), "bestmove c7c8q");
  expectLegalLines("k7/2P5/1K6/8/8/8/8/8 w - - 0 1", {}, lines);
  // The lines before the answer are searched too, because a promotion also appears in the lines of
  // play that the search reports.
  for (const std::string& l : lines) EXPECT_EQ(l.find("c7c8Q"), std::string::npos) << l;
}

TEST_F(UciTest, NoLegalMoveStillAnswersBestmove) {
  start();
  engine->send("uci");
  // The queen on f7 takes g8, g7 and h7 from the king without giving check. An interface waits for
  // a "bestmove" after each "go", so even here one must come, with the null move 0000.
  engine->send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");  // stalemate
  engine->send("go depth 3");
  std::vector<std::string> lines = untilBestmove(10000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove 0000");
}

// Every "go" on a mated or stalemated position answers "bestmove 0000",
// however often it comes, and the engine stays ready.
TEST_F(UciTest, EveryGoOnAPositionWithoutMovesAnswersBestmove) {
  start();
  engine->send("uci");
  engine->waitForPrefix("uciok");
  // The first two positions are the same checkmate of White, the last a stalemate. Each case needs
  // at least two commands, since the trace below names it by gos[1].
  struct Case {
    const char* fen;
    std::vector<std::string> gos;
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", {"go depth 3", "go depth 3"}},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", {"go infinite", "stop", "go"}},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {"go depth 3", "go wtime 1000 btime 1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.gos[1]);
    engine->send(std::string("position fen ") + c.fen);
    int gos = 0;
    for (const std::string& go : c.gos) {
      engine->send(go);
      // Only searches are counted: "go infinite", "stop", "go" must give two answers, as "stop"
      // releases the first and adds none of its own.
      if (go.rfind("go", 0) == 0) ++gos;
    }
    // The commands above were sent without waiting. "readyok" marks the end of their output, so an
    // answer too few or too many shows in the list collected up to it.
    engine->send("isready");
    std::vector<std::string> lines = engine->linesUntil([](const std::string& l) { return l == "readyok"; });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "readyok");
    std::vector<std::string> answers;
    for (const std::string& l : lines)
      if (l.rfind("bestmove", 0) == 0) answers.push_back(l);
    EXPECT_EQ(answers, std::vector<std::string>(gos, "bestmove 0000"));
  }
  // The next game is played as usual.
  engine->send("position startpos");
  engine->send("go depth 2");
  std::vector<std::string> lines = untilBestmove();
  ASSERT_FALSE(lines.empty());
  // The pattern covers all 20 first moves of White: pawns go from rank 2 to rank 3 or 4, knights
  // from rank 1 to rank 3.
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("bestmove [a-h][12][a-h][34].*"))) << lines.back();
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

// Every "go" searches the position of the last "position", whatever the
// engine answered since: a second "go" had searched the position after
// the engine's own move (a Black move with White to move, "bestmove 0000"
// where the first had found the mate).  The game goes on by the next
// "position ... moves" line as before.
TEST_F(UciTest, EveryGoSearchesThePositionOfTheLastPositionCommand) {
  // After these three half-moves Black mates at once with the queen on h4, so a correct search has
  // one answer only, and a search of any other position would give itself away.
  const std::string foolsMate = "position startpos moves f2f3 e7e5 g2g4";
  struct Case {
    std::string fen;  // the position the lines belong to
    std::vector<std::string> moves;
    std::vector<std::string> commands;
    const char* everyAnswer;  // nullptr: any legal move
  } cases[] = {
      {kStartFen, {}, {"position startpos", "go depth 5", "go depth 3", "go movetime 30"}, nullptr},
      {kStartFen, {"f2f3", "e7e5", "g2g4"}, {foolsMate, "go depth 3", "go depth 3"}, "bestmove d8h4"},
      {kStartFen, {"f2f3", "e7e5", "g2g4"}, {foolsMate, "go infinite", "stop", "go depth 3"}, "bestmove d8h4"},
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", {},
       {"position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 moves f1c4",
        "go wtime 1000 btime 1000", "go depth 4", "go depth 2"},
       nullptr},
  };
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    start(name);
    engine->send("uci");
    engine->waitForPrefix("uciok");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.commands[0] + ", " + c.commands[1]);
      std::vector<std::string> moves = c.moves;
      // The last case has its move inside the command, after a FEN, and not in its move list. The
      // legality check replays from the FEN, so the move is added here; without it White's lines
      // would be judged with the wrong side to move or the bishop still on f1.
      if (c.commands[0].find("moves f1c4") != std::string::npos) moves.push_back("f1c4");
      // The transcript keeps growing over all cases, so its size now marks where this case's lines
      // begin.
      const size_t first = engine->transcript().size();
      size_t gos = 0;
      for (const std::string& l : c.commands) {
        engine->send(l);
        if (l.rfind("go", 0) == 0) ++gos;
        // Each search is waited for before the next command, except "go infinite", which answers
        // only after "stop". With "go infinite", "stop", "go depth 3" the waits come after the
        // second and third commands, two for two searches.
        if ((l.rfind("go", 0) == 0 && l != "go infinite") || l == "stop") untilBestmove();
      }
      const std::vector<std::string> lines(engine->transcript().begin() + long(first), engine->transcript().end());
      std::vector<std::string> answers;
      for (const std::string& l : lines)
        if (l.rfind("bestmove", 0) == 0) answers.push_back(l);
      ASSERT_EQ(answers.size(), gos);
      expectLegalLines(c.fen, moves, lines);
      if (c.everyAnswer) {
        // Compared whole: after the mate there is no reply to ponder on, so nothing may follow the
        // move.
        for (const std::string& a : answers) EXPECT_EQ(a, c.everyAnswer);
      }
    }
    // The game goes on from the first answer of the start position.
    engine->send("position startpos");
    engine->send("go depth 3");
    std::vector<std::string> lines = untilBestmove();
    ASSERT_FALSE(lines.empty());
    // The second word of "bestmove e2e4 ..." is the move itself.
    const std::string reply = linecheck::wordsOf(lines.back())[1];
    const size_t first = engine->transcript().size();
    // Knight to f6 is legal after every first move of White, so the game can go on whatever the
    // engine chose.
    const std::vector<std::string> game = {reply, "g8f6"};
    engine->send("position startpos moves " + game[0] + " " + game[1]);
    engine->send("go depth 3");
    untilBestmove();
    // Only the lines after the mark are checked, as those before it belong to the start position
    // and would be illegal two half-moves later.
    expectLegalLines(kStartFen, game, {engine->transcript().begin() + long(first), engine->transcript().end()});
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
  }
}

TEST_F(UciTest, InfiniteAndPonderSearchesAnswerOnlyAfterStopOrPonderhit) {
  start();
  engine->send("uci");
  engine->waitForPrefix("uciok");
  // Both ways of release are covered. "go ponder depth 2" is the case where the search soon
  // reaches its limit and must still hold its answer back until "stop".
  struct Case {
    const char* go;
    const char* release;
  } cases[] = {{"go infinite", "stop"}, {"go ponder wtime 2000 btime 2000", "stop"},
               {"go ponder wtime 1000 btime 1000", "ponderhit"}, {"go ponder depth 2", "stop"}};
  for (const Case& c : cases) {
    const size_t first = engine->transcript().size();
    engine->send("position startpos moves e2e4");
    engine->send(c.go);
    // A line sent while the engine searches is answered at once.
    engine->send("isready");
    // Reading stops at either line, so an answer that comes too early ends the list in place of
    // "readyok" and fails the next check instead of being passed over.
    std::vector<std::string> lines =
        engine->linesUntil([](const std::string& l) { return l == "readyok" || l.rfind("bestmove", 0) == 0; });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "readyok") << c.go;
    // No bestmove before the release, even after a while.
    std::string early = engine->waitFor([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, 600);
    // An empty string means that the 600 ms ran out without an answer, which is what is wanted
    // here.
    EXPECT_EQ(early, "") << c.go;
    engine->send(c.release);
    lines = untilBestmove(10000);
    ASSERT_FALSE(lines.empty()) << c.go;
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << c.go;
    expectLegalLines(kStartFen, {"e2e4"}, {engine->transcript().begin() + long(first), engine->transcript().end()});
    engine->send("isready");
    // The search has answered by now, so a further "bestmove" before "readyok" would be a second
    // answer to the same "go". An interface could take it for the answer to its next search.
    lines = engine->linesUntil([](const std::string& l) { return l == "readyok"; });
    for (const std::string& l : lines) EXPECT_NE(l.rfind("bestmove", 0), 0u) << "a second bestmove after " << c.go;
  }
}

TEST_F(UciTest, GoSkipsUnknownParametersAndKeepsMilliseconds) {
  start();
  engine->send("uci");
  engine->waitForPrefix("uciok");
  engine->send("ucinewgame");
  engine->send("position startpos");
  // "nodes" is no parameter of this engine: the clocks after it count.
  auto started = std::chrono::steady_clock::now();
  // The value 100 has to be skipped along with its unknown name, or "movetime" would not be read.
  // Taken as seconds, 300 would outlast both the wait of 5,000 ms and the bound of 2,000 ms below.
  engine->send("go nodes 100 movetime 300");
  std::vector<std::string> lines = untilBestmove(5000);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(elapsed.count(), 2000);
  expectLegalLines(kStartFen, {}, lines);
  // A clock of under a second: a move comes, well inside it.
  engine->send("position startpos moves e2e4 e7e5");
  engine->send("go wtime 800 btime 800 winc 100 binc 100");
  lines = untilBestmove(5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
  expectLegalLines(kStartFen, {"e2e4", "e7e5"}, lines);
}

TEST_F(UciTest, ADepthOrMoveTimeHoldsForItsOwnGoOnly) {
  // After a "go depth" or "go movetime" search (stopped), a "go" with a
  // short clock is timed by that clock, not by the old depth or move time.
  start();
  engine->send("uci");
  engine->waitForPrefix("uciok");
  // A book move would be answered without a search, and the test would then say nothing about the
  // limits.
  engine->send("setoption name OwnBook value false");
  // Each limit is far beyond the waits below, so one that stayed in force would show. The ponder
  // search also tests that the next "go" does not go on waiting for "ponderhit" or "stop".
  for (const char* limited : {"go depth 60", "go movetime 120000", "go ponder depth 60"}) {
    engine->send("position startpos moves e2e4 e7e5 g1f3");
    engine->send(limited);
    engine->send("isready");
    // The answer shows that the engine has read the "go" line, so the "stop" that follows meets a
    // search already begun.
    ASSERT_EQ(engine->waitForPrefix("readyok"), "readyok");
    engine->send("stop");
    std::vector<std::string> lines = untilBestmove(10000);
    ASSERT_FALSE(lines.empty()) << limited;
    ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << limited;
    expectLegalLines(kStartFen, {"e2e4", "e7e5", "g1f3"}, lines);
    engine->send("position startpos moves e2e4 e7e5 g1f3 b8c6");
    auto started = std::chrono::steady_clock::now();
    engine->send("go wtime 300 btime 300");
    lines = untilBestmove(20000);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_FALSE(lines.empty()) << limited;
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << "no move on a 300 ms clock after " << limited;
    expectLegalLines(kStartFen, {"e2e4", "e7e5", "g1f3", "b8c6"}, lines);
    // The bound is wide for a clock of 300 ms, to allow for a busy machine, yet far under the
    // 120,000 ms of an old move time.
    EXPECT_LT(elapsed.count(), 8000) << limited;
  }
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

// In UCI no way of sizing the tables goes beyond the Hash option's range
// (200 MB in version 6.0): "hash=22" (400 MB) takes the largest size the
// option has, and says so.
TEST_F(UciTest, HashSizesStayWithinTheOptionsRange) {
  start("tolvane6");
  engine->send("uci");
  engine->waitForPrefix("uciok");
  engine->send("hash=22");
  // 2^21 entries are half of 400 MB, just the 200 MB allowed, so this size is taken without a
  // note. The list below must therefore hold the single note of "hash=22".
  engine->send("hash=21");
  engine->send("isready");
  std::vector<std::string> lines = engine->linesUntil([](const std::string& l) { return l == "readyok"; });
  std::vector<std::string> notes;
  for (const std::string& l : lines)
    if (l.rfind("info string", 0) == 0) notes.push_back(l);
  EXPECT_EQ(notes, std::vector<std::string>{"info string hash: 2^22 entries exceed the Hash option's 200 MB; 2^21 taken"});
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

TEST_F(UciTest, ClearOptionsActOnlyOnTrue) {
  start();
  // The first line is the number of entries, here one. The stream is a temporary, closed at the
  // end of this statement, so the file is complete before "uci" is sent.
  std::ofstream(dir.path / "book.lrn") << "1\n5 12 28 1 0\n";
  engine->send("uci");
  engine->waitForPrefix("uciok");
  // In this version both options are check boxes with the default false, and an interface may send
  // that default as it is. Acting on the name alone would wipe the learning without being asked.
  engine->send("setoption name Clear Learning value false");
  engine->send("setoption name Clear Hash value false");
  engine->send("isready");
  engine->waitForPrefix("readyok");
  engine->send("quit");
  // Quitting writes book.lrn, so the file is read only after the engine has ended. Had the entry
  // been cleared, the count in the first line would be 0.
  EXPECT_EQ(engine->exitCode(), 0);
  std::ifstream in(dir.path / "book.lrn");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "1");  // not wiped
}

}  // namespace
