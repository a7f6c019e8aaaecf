// SIGTERM through the real programs: an interface that ends the engine
// with "quit" and the signal at once (as xboard does), the signal alone
// while the engine thinks, and while it waits for input.  Each time the
// engine quits as at the end of its input: exit code 0, the files that
// quitting writes written whole, no temporary file left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "support/engine_process.h"

namespace {

std::string program(const std::string& name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

uint32_t keyAfter(const char* fen) {
  initBoardTables();
  ensureMainContext();
  EXPECT_TRUE(parseFen(&mainContext(), fen));
  return bookKey(mainContext().pos.board);
}

bool uciThinking(const std::string& l) { return l.rfind("info depth ", 0) == 0 && l.find(" pv ") != std::string::npos; }

struct TerminateTranscript : ::testing::Test {
  TempDirectory dir{"tolvane-terminate"};
  std::unique_ptr<EngineProcess> engine;

  void start(const std::string& name, const std::vector<std::string>& args) {
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
  }
  std::vector<std::string> lines(const char* name) const {
    std::ifstream in(dir.path / name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // What quitting writes: book.lrn with `entries` entries, and for the
  // oldest build its settings and "lastpos" with `halfMoves` moves; and no
  // temporary file beside them.
  void expectQuitFiles(const std::string& name, size_t entries, size_t halfMoves) const {
    const std::vector<std::string> learning = lines("book.lrn");
    ASSERT_FALSE(learning.empty()) << "no book.lrn";
    EXPECT_EQ(learning[0], std::to_string(entries));
    EXPECT_EQ(learning.size(), entries + 1);
    if (name == "tolvane4") {
      EXPECT_EQ(lines("tolvane.res").size(), 12u);
      EXPECT_EQ(lines("lastpos").size(), 64 + halfMoves + 14);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
  // SIGTERM to the search's helper thread (made by the first search that
  // takes it): only the handler runs there, and the main thread must still
  // learn of it.  False when the engine has no helper thread.  (Not for
  // ThreadSanitizer, which holds a signal sent to a thread blocked in a
  // wait until the thread wakes; the test's name keeps it out of that run.)
  bool signalHelperThread() {
    std::vector<pid_t> helpers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::string l; (helpers = engine->otherThreads()).empty() && std::chrono::steady_clock::now() < deadline;)
      engine->nextLine(l, 10);
    if (helpers.empty()) return false;
    engine->sendSignalToThread(helpers.front(), SIGTERM);
    return true;
  }
  // SIGTERM to the process, or to its helper thread; false when it has none.
  bool terminate(bool toHelperThread) {
    if (toHelperThread) return signalHelperThread();
    engine->sendSignal(SIGTERM);
    return true;
  }
  void clearDirectory() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) std::filesystem::remove_all(entry.path());
  }
};

// xboard's end of a game: "result", "force", "quit" and at once SIGTERM,
// sent again until the engine has ended, so that signals land in the
// save as well.  The game's two book moves are learnt as without the
// signal.  The first signal comes also before the engine has read any of
// the lines (sent to the stopped engine): the lines already sent are
// read all the same, a move among them too.
TEST_F(TerminateTranscript, QuitWithTheSignalAtOnceSavesLikeQuit) {
  const uint32_t initial = keyAfter("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const uint32_t afterE5 = keyAfter("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  for (const std::string name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    for (const bool beforeTheLines : {false, true}) {
      SCOPED_TRACE(name + (beforeTheLines ? ", signal before the lines are read" : ""));
      clearDirectory();
      ASSERT_TRUE(writeBookFile((dir.path / "OPBKS.DAT").string(),
                                {{initial, E2, E4, 9}, {afterE5, G1, F3, 9}, {0xfffffff0u, 0, 1, 1}}));
      start(name, {"xboard"});
      for (const char* l : {"xboard", "protover 2", "new", "level 40 5 0", "post", "time 30000", "otim 30000", "go"})
        engine->send(l);
      ASSERT_EQ(engine->waitForPrefix("move "), "move e2e4");
      engine->send("e7e5");
      ASSERT_EQ(engine->waitForPrefix("move "), "move g1f3");
      if (beforeTheLines) {
        engine->sendSignal(SIGSTOP);
        ASSERT_TRUE(engine->waitForState('T'));
        for (const char* l : {"result * {xboard exit}", "force", "b8c6", "quit"}) engine->send(l);
        engine->sendSignal(SIGTERM);
        engine->sendSignal(SIGCONT);  // the signal is taken before the engine runs on
      } else {
        for (const char* l : {"result * {xboard exit}", "force", "quit"}) engine->send(l);
      }
      EXPECT_EQ(engine->exitCode(10000, SIGTERM), 0);
      expectQuitFiles(name, 2, beforeTheLines ? 4 : 3);
    }
  }
}

// The signal alone in a long search: the search stops and the engine
// quits.  With two threads the signal goes to the helper thread, which
// only records it; the main thread sees it at its next input poll.
TEST_F(TerminateTranscript, TheSignalStopsASearchAndQuits) {
  struct Case {
    const char* name;
    std::vector<std::string> args, lines;
    bool (*thinking)(const std::string&);
    bool toHelperThread;
  } cases[] = {
      {"deeptolvane7", {"xboard"}, {"post", "threads=2", "sd 30", "go"}, isWinboardThinkingLine, true},
      {"deeptolvane7", {}, {"uci", "setoption name Threads value 2", "go infinite"}, uciThinking, false},
      {"tolvane6", {"xboard"}, {"post", "sd 30", "go"}, isWinboardThinkingLine, false},
      {"tolvane4", {"xboard"}, {"post", "sd 30", "go"}, isWinboardThinkingLine, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.args.empty() ? " UCI" : " xboard"));
    clearDirectory();
    start(c.name, c.args);
    for (const std::string& l : c.lines) engine->send(l);
    ASSERT_NE(engine->waitFor(c.thinking, 30000), "");
    ASSERT_TRUE(terminate(c.toHelperThread));
    EXPECT_EQ(engine->exitCode(), 0);
    // The game never started anew: book.lrn is quitting's.
    expectQuitFiles(c.name, 0, 0);
  }
}

// The signal while the engine waits for a line, its main thread asleep in
// the read; once sent to the helper thread that two threads leave after a
// search, so that the main thread's wait is not interrupted by it.
TEST_F(TerminateTranscript, TheSignalEndsAWaitForInput) {
  struct Case {
    const char* name;
    std::vector<std::string> args, lines;
    const char* answer;
    bool toHelperThread;
  } cases[] = {
      {"deeptolvane7", {}, {"uci"}, "uciok", false},
      {"deeptolvane7", {}, {"uci", "setoption name Threads value 2", "go depth 9"}, "bestmove ", true},
      {"tolvane6", {"xboard"}, {"protover 2"}, "feature ", false},
      {"tolvane4", {}, {"help"}, "Illegal move: help", false},  // at the console, an answer after the prompt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.toHelperThread ? ", to the helper thread" : ""));
    clearDirectory();
    start(c.name, c.args);
    for (const std::string& l : c.lines) engine->send(l);
    ASSERT_NE(engine->waitForText(c.answer, 30000), "");
    ASSERT_TRUE(engine->waitForState('S'));
    ASSERT_TRUE(terminate(c.toHelperThread));
    EXPECT_EQ(engine->exitCode(), 0);
    expectQuitFiles(c.name, 0, 0);
  }
}

}  // namespace
