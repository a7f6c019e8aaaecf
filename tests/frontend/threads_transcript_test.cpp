// Two search threads through the real program: the thread count switched
// between searches, deep searches and moves made at once in turn, an idle
// engine that takes no processor time, and a quit between searches.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/engine_process.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

bool isBestmove(const std::string& l) { return l.rfind("bestmove", 0) == 0; }

struct ThreadsTranscript : ::testing::Test {
  TempDirectory dir{"tolvane-threads"};
  std::unique_ptr<EngineProcess> engine;
};

TEST_F(ThreadsTranscript, TheThreadCountSwitchesBetweenSearchesAndAnIdleEngineRestsAndQuits) {
  engine = std::make_unique<EngineProcess>(program("deeptolvane7"), std::vector<std::string>{}, dir.path.string());
  engine->send("uci");
  ASSERT_EQ(engine->waitForPrefix("uciok"), "uciok");
  struct Step {
    int threads;
    const char* go;
  } steps[] = {
      {2, "go depth 8"},
      {2, "go wtime 637 btime 7 winc 0 binc 0"},  // Black on an almost empty clock: a move made at once
      {1, "go depth 7"},
      {1, "go wtime 637 btime 7 winc 0 binc 0"},
      {2, "go wtime 637 btime 7 winc 0 binc 0"},
      {2, "go wtime 5000 btime 3000 winc 0 binc 0"},
      {2, "go depth 8"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.threads << " threads, " << s.go);
    engine->send("setoption name Threads value " + std::to_string(s.threads));
    engine->send("position fen r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 b - - 0 1");
    engine->send(s.go);
    const std::string best = engine->waitFor(isBestmove, 60000);
    ASSERT_NE(best, "");
    EXPECT_NE(best.rfind("bestmove 0000", 0), 0u) << best;
  }
  engine->send("isready");
  ASSERT_EQ(engine->waitForPrefix("readyok"), "readyok");
  // Between searches the helper thread blocks: an engine waiting for its
  // next command uses no processor time (a helper spinning in its wait
  // would use all of it).
  const int64_t before = engine->cpuMillis();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const int64_t after = engine->cpuMillis();
  if (before >= 0 && after >= 0) {
    EXPECT_LT(after - before, 100);
  }
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

}  // namespace
