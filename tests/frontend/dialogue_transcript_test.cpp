// The dialogue through the real programs when commands come at awkward
// moments: nothing to stop, words and lines longer than the buffers, and
// lines that arrive while the engine ponders or thinks.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

bool isBestmove(const std::string& l) { return l.rfind("bestmove", 0) == 0; }

struct DialogueTest : ::testing::Test {
  TempDirectory dir{"tolvane-dialogue"};
  std::unique_ptr<EngineProcess> engine;
  void start(const char* name = "deeptolvane7", std::vector<std::string> args = {}) {
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
  }
  void startUci(const char* name = "deeptolvane7") {
    start(name);
    engine->send("uci");
    ASSERT_EQ(engine->waitForPrefix("uciok"), "uciok");
  }
  // "isready" is answered (the engine still reads its input).
  void expectReady(int timeoutMs = 5000) {
    engine->send("isready");
    EXPECT_EQ(engine->waitForPrefix("readyok", timeoutMs), "readyok");
  }
  // No "bestmove" comes within the time; everything read meanwhile.
  void expectNoBestmoveFor(int millis) {
    EXPECT_EQ(engine->waitFor(isBestmove, millis), "") << "the search ended before stop or ponderhit";
  }
  void quit() {
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
  }
};

// A "ponderhit" or "stop" with no search to act on is ignored; the engine
// keeps reading (the GUI's ponder hit may cross the engine's bestmove).
TEST_F(DialogueTest, PonderhitOrStopWithNothingToActOnIsIgnored) {
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    SCOPED_TRACE(name);
    startUci(name);
    engine->send("ponderhit");
    engine->send("stop");
    expectReady();
    engine->send("position startpos");
    engine->send("go depth 5");
    EXPECT_NE(engine->waitFor(isBestmove), "");
    engine->send("ponderhit");
    expectReady();
    // The GUI race: a ponder search stopped, and the ponder hit behind it.
    engine->send("position startpos moves e2e4");
    engine->send("go ponder wtime 60000 btime 60000");
    engine->send("stop");
    EXPECT_NE(engine->waitFor(isBestmove), "");
    engine->send("ponderhit");
    expectReady();
    // A "go ponder" during "go infinite" waits for its turn.
    engine->send("go infinite");
    engine->send("go ponder wtime 60000 btime 60000");
    engine->send("ponderhit");
    engine->send("stop");
    EXPECT_NE(engine->waitFor(isBestmove), "");
    expectReady();
    engine->send("stop");
    EXPECT_NE(engine->waitFor(isBestmove), "");
    expectReady();
    quit();
  }
}

// Commands that take their value as the next word survive a word longer
// than the input buffer: it is cut, and reading goes on.
TEST_F(DialogueTest, OverlongWordAfterAValueCommandIsCut) {
  const std::string longWord(20000, 'x');
  struct Case {
    const char* mode;
    std::vector<std::string> before;
  };
  const Case cases[] = {
      {"bf", {"new", "force"}},
      {"xboard", {"bail"}},
      {"xboard", {"stoj"}},
      {"bf", {"whisper"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.back());
    start("deeptolvane7", {c.mode});
    for (const std::string& l : c.before) engine->send(l);
    engine->send(longWord);
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(5000), 0);
  }
}

// A mated side under "go ponder" answers only after "stop".
TEST_F(DialogueTest, MatedPonderSearchWaitsForStop) {
  startUci();
  engine->send("position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  engine->send("go ponder wtime 10000 btime 10000");
  expectNoBestmoveFor(700);
  expectReady();
  engine->send("stop");
  EXPECT_EQ(engine->waitFor(isBestmove), "bestmove 0000");
  quit();
}

// Every "stop" of a "go infinite" brings its "bestmove", however little
// the search has done: a position with a quick mate, where the poll that
// reads the "stop" also finds the mate on the clock and the search had
// taken itself for stopped on its own, holding its move for another stop.
TEST_F(DialogueTest, AStopAlwaysBringsTheBestmove) {
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    SCOPED_TRACE(name);
    startUci(name);
    engine->send("position fen 4q3/1prbkN1p/5p1P/BrpP1P1P/PnP5/6Q1/P3P3/1RbK3B w - - 0 1");
    for (int run = 0; run < 30; ++run) {
      SCOPED_TRACE(run);
      engine->send("go infinite");
      std::this_thread::sleep_for(std::chrono::milliseconds(3 + run * 3 % 43));
      engine->send("stop");
      ASSERT_NE(engine->waitFor(isBestmove, 3000), "");
      // Exactly one: nothing more comes before the engine is ready.
      engine->send("isready");
      EXPECT_EQ(engine->waitFor([](const std::string& l) { return isBestmove(l) || l == "readyok"; }), "readyok");
    }
    quit();
  }
}

// Under "go ponder" and "go infinite" only "stop", "ponderhit" and "quit"
// end the search: empty and unknown lines are ignored.
TEST_F(DialogueTest, EmptyAndUnknownLinesDoNotEndAPonderSearch) {
  startUci();
  engine->send("position startpos moves e2e4 e7e5");
  engine->send("go ponder wtime 60000 btime 60000");
  engine->send("");
  engine->send("foo bar");
  expectNoBestmoveFor(2500);
  expectReady();
  engine->send("stop");
  EXPECT_NE(engine->waitFor(isBestmove), "");
  engine->send("go infinite");
  engine->send("");
  engine->send("nonsense");
  expectNoBestmoveFor(1500);
  engine->send("stop");
  EXPECT_NE(engine->waitFor(isBestmove), "");
  quit();
}

// A quit during a search leaves after whole lines: every line read up to
// the end of the output is a complete protocol line.
TEST_F(DialogueTest, QuitDuringASearchLeavesAfterWholeLines) {
  const std::regex whole(
      "(|id .*|option name .*|uciok|readyok|info depth [0-9]+ seldepth [0-9]+|"
      "info depth [0-9]+ seldepth [0-9]+ score (cp|mate) -?[0-9]+( lowerbound| upperbound)? time [0-9]+ nodes [0-9]+ "
      "nps [0-9]+ (tbhits [0-9]+ )?pv( +[a-h][1-8][a-h][1-8][qrbn]?)+|"
      "info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber [0-9]+|info hashfull [0-9]+ )");
  for (int threads : {1, 2}) {
    for (int wait : {50, 300}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, quit after " << wait << " ms");
      startUci();
      engine->send("setoption name Threads value " + std::to_string(threads));
      engine->send("position startpos moves e2e4");
      engine->send("go infinite");
      engine->waitFor([](const std::string& l) { return l.rfind("info depth 6", 0) == 0; });
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      engine->send("quit");
      EXPECT_EQ(engine->exitCode(), 0);
      std::string line;
      while (engine->nextLine(line, 200)) {
      }
      for (const std::string& l : engine->transcript()) EXPECT_TRUE(std::regex_match(l, whole)) << l;
    }
  }
}

}  // namespace
