// The engine's output lines and what reaches the host through Func3.
#include <gtest/gtest.h>

#include "adapter_session.h"

using namespace calvaro;
using namespace calvaro_test;

namespace {

using Reports = std::vector<std::string>;

// A think from the initial position (or a FEN) that the test feeds with
// engine lines while it runs.
struct LiveThink : AdapterSession {
  GameRequest r;
  explicit LiveThink(const std::string& fen = std::string(), EngineSettings settings = EngineSettings()) {
    r = request(fen);
    r.timeMode = kModeIncrement;
    r.remainingSeconds = 60;
    open(settings);
    EXPECT_TRUE(startThink(r, "go\n"));
    takeReports();
  }
  Reports feed(std::initializer_list<const char*> engineLines) {
    for (const char* l : engineLines) adapter.parseEngineLine(l);
    return takeReports();
  }
};

}  // namespace

TEST(AdapterOutput, FirstMoveAnnouncementEndsTheThink) {
  LiveThink t;
  EXPECT_EQ(t.feed({"move e2e4"}), (Reports{"depth 1", "line 1 1: e2e4"}));
  t.joinThink();
  EXPECT_FALSE(t.adapter.engineBusy());
  LiveThink numbered;
  EXPECT_EQ(numbered.feed({"1. ... d2d4"}), (Reports{"depth 1", "line 1 1: d2d4"}));
  numbered.joinThink();
}

TEST(AdapterOutput, ThinkingLines) {
  LiveThink t;
  EXPECT_EQ(t.feed({"11 30 100 1000 e2e4 e7e5"}), (Reports{"depth 11", "nodes 1000", "line 30 1: e2e4 e7e5"}));
  // Centiseconds become seconds, rounded: 150 gives 2.
  EXPECT_EQ(t.feed({"12 35 150 123456 e2e4 e7e5 g1f3"}),
            (Reports{"depth 12", "nodes 123456", "line 35 2: e2e4 e7e5 g1f3"}));
  // The same line again at the same depth: nothing new.
  EXPECT_EQ(t.feed({"12 35 150 123456 e2e4 e7e5 g1f3"}), Reports{});
  // A different line at the same depth is reported, in SAN with numbers.
  EXPECT_EQ(t.feed({"12 40 250 200000 1. d4 d5 2. c4"}), (Reports{"line 40 3: d2d4 d7d5 c2c4"}));
  // Another character after the depth: the time stays as it is.
  EXPECT_EQ(t.feed({"13. 35 150 223456 e2e4"}), (Reports{"depth 13", "nodes 223456", "line 35 150: e2e4"}));
  // Mate scores near 32767 become the host's near 30000.
  EXPECT_EQ(t.feed({"14 32765 0 300000 e2e4 e7e5"}), (Reports{"depth 14", "nodes 300000", "line 29998 0: e2e4 e7e5"}));
  EXPECT_EQ(t.feed({"15 -32765 0 400000 e2e4"}), (Reports{"depth 15", "nodes 400000", "line -29998 0: e2e4"}));
  // Scores beyond the host's field saturate.
  EXPECT_EQ(t.feed({"16 99999 0 500000 d2d4"}), (Reports{"depth 16", "nodes 500000", "line 32767 0: d2d4"}));
  // A main line holding "(": depth and nodes only.
  EXPECT_EQ(t.feed({"17 20 0 600000 (book) e2e4"}), (Reports{"depth 17", "nodes 600000"}));
  // Node counts above 32 bits.
  EXPECT_EQ(t.feed({"18 20 0 5000000000 e2e4"}), (Reports{"depth 18", "nodes 5000000000", "line 20 0: e2e4"}));
  // No move readable: nothing reported, and the next line is reported even
  // if it repeats the last one.
  EXPECT_EQ(t.feed({"18 20 0 5000000001 xyz"}), Reports{});
  EXPECT_EQ(t.feed({"18 20 0 5000000002 e2e4"}), (Reports{"line 20 0: e2e4"}));
  // The engine's move: reported when it differs from the main line's.
  EXPECT_EQ(t.feed({"move d2d4"}), (Reports{"line 20 0: d2d4"}));
  t.joinThink();
}

TEST(AdapterOutput, MoveEqualToTheMainLineIsNotReportedAgain) {
  LiveThink t;
  t.feed({"9 12 10 9000 e2e4 e7e5"});
  EXPECT_EQ(t.feed({"move e2e4"}), Reports{});
  t.joinThink();
}

TEST(AdapterOutput, OnlyMoveStatusHintsErrorsAndNoise) {
  LiveThink t;
  EXPECT_EQ(t.feed({"Hint: e2e4", "e2e4 not found", "tellics say hello", "Hint:"}), Reports{});
  EXPECT_EQ(t.feed({"stat01: 100 50000 7 12 30"}), (Reports{"depth 7", "nodes 50000", "move 18/30"}));
  EXPECT_EQ(t.feed({"\a\a(only move) e2e4"}), (Reports{"nodes 1", "line 0 0: e2e4"}));
  t.joinThink();
  EXPECT_FALSE(t.adapter.engineBusy());

  EngineSettings analysis;
  analysis.analyzeMode = true;
  for (const char* error : {"Error (unknown command): analyze", "Illegal move: analyze", "illegal move: analyze"}) {
    AdapterSession s;
    s.open(analysis);
    s.adapter.parseEngineLine("Error (unknown command): vorn");
    EXPECT_TRUE(s.adapter.analyzeMode());
    s.adapter.parseEngineLine(error);
    EXPECT_FALSE(s.adapter.analyzeMode()) << error;
  }
}

TEST(AdapterOutput, MainLinesAreCutToThirtyTwoMoves) {
  LiveThink t;
  std::string line = "10 5 0 1000";
  for (int i = 0; i < 10; ++i) line += " g1f3 g8f6 f3g1 f6g8";
  std::vector<std::string> reports = t.feed({line.c_str()});
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(t.context.mainlineCount, 32);
  EXPECT_EQ(t.context.mainlineMark, 2u);
  t.feed({"move g1f3"});
  t.joinThink();
}

TEST(AdapterOutput, EvaluationFromWhitesSide) {
  EngineSettings settings;
  settings.evaluationWhite = true;
  LiveThink t("4k3/8/8/8/8/8/4P3/4K3 b", settings);
  EXPECT_EQ(t.feed({"5 50 0 1000 e8d7"}), (Reports{"depth 5", "nodes 1000", "line -50 0: e8d7"}));
  const MoveCode moves[1] = {makeMoveCode(60, 59)};
  t.adapter.showMainline(moves, 1, 70);
  EXPECT_EQ(t.takeReports(), (Reports{"line -70 0: e8d8"}));
  t.adapter.showMainline(moves, 1, INT16_MIN);
  EXPECT_EQ(t.context.mainlineScore, INT16_MAX);
  t.takeReports();
  t.feed({"move e8d7"});
  t.joinThink();
}

TEST(AdapterOutput, ShowExports) {
  LiveThink t;
  t.adapter.showDepth(5, 9);
  EXPECT_EQ(t.context.depthSecond, 9);
  t.adapter.showDepth(3, 0);  // not above 5
  EXPECT_EQ(t.takeReports(), (Reports{"depth 5"}));
  EXPECT_EQ(t.context.depth, 5);
  t.adapter.showMove(1, 4, 20);  // fields only at depth 5
  EXPECT_EQ(t.context.moveNumber, 4);
  EXPECT_EQ(t.context.moveFirst, 1);
  EXPECT_TRUE(t.takeReports().empty());
  t.adapter.showNodes(7, 1);  // depth 5: reported
  EXPECT_EQ(t.takeReports(), (Reports{"nodes 4294967303"}));
  t.adapter.showDepth(6, 0);
  t.adapter.showMove(0, 5, 20);
  EXPECT_EQ(t.takeReports(), (Reports{"depth 6", "move 5/20"}));
  MoveCode many[40];
  for (MoveCode& m : many) m = makeMoveCode(12, 28);
  t.adapter.showMainline(many, 40, 12);
  EXPECT_EQ(t.context.mainlineCount, 32);
  t.adapter.showMainline(nullptr, 3, 12);
  EXPECT_EQ(t.context.mainlineCount, 0);
  t.adapter.showMainline(many, -4, 12);
  EXPECT_EQ(t.context.mainlineCount, 0);
  t.takeReports();
  // After a stop nothing is written or reported until the next think.
  t.adapter.stop();
  t.adapter.parseEngineLine("move e2e4");
  t.joinThink();
  t.takeReports();
  t.adapter.showDepth(30, 0);
  t.adapter.showNodes(1, 0);
  t.adapter.showMainline(many, 1, 0);
  t.adapter.parseEngineLine("30 1 1 1 e2e4");
  EXPECT_TRUE(t.takeReports().empty());
  EXPECT_EQ(t.context.depth, 6);

  // A newer think clears the depth: depth 4 is reported again.
  EXPECT_TRUE(t.startThink(t.r, "go\n"));
  EXPECT_EQ(t.feed({"4 1 1 10 e2e4"}), (Reports{"new", "depth 4", "line 1 0: e2e4"}));
  t.feed({"move e2e4"});
  t.joinThink();
}
