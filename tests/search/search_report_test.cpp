// The search tells the outside only through the installed reporter: a
// recording one sees the lines of a short search as plain figures.
#include <algorithm>
#include <sstream>

#include "search/search_report.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

struct RecordingReporter : SearchReporter {
  struct Line {
    int depth;
    int score;
    PvBound bound;
    std::string moves;
  };
  std::vector<Line> lines;
  std::vector<int> iterations;
  std::vector<int> rootMoveNumbers;
  // The exact lines shown, with their first move.
  void bestLine(const PvReport& line, const LineRoot&, const PvRecord& moves, bool shown) override {
    if (shown) lines.push_back({line.depth, line.score, line.bound, formatCoordinateMove(moves.moves[1])});
  }
  void iterationStarted(int depth, int) override { iterations.push_back(depth); }
  void currentRootMove(Move, int number) override { rootMoveNumbers.push_back(number); }
};

// Installed for one scope; the front end's reporter comes back after it.
struct Installed {
  explicit Installed(SearchReporter* r) { installSearchReporter(r); }
  ~Installed() { installSearchReporter(&protocolReporter()); }
};

std::string firstWord(const std::string& text) {
  std::istringstream in(text);
  std::string w;
  in >> w;
  return w;
}

TEST_F(SearchTest, ASearchReportsItsLinesThroughTheInstalledReporter) {
  SearchContext* ctx = gameFromFen("r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - - 0 1");
  game.uciMode = 1;
  settings.pvOutputNodes = 0;
  game.depthLimit = 6;
  RecordingReporter recorder;
  int score;
  {
    Installed installed(&recorder);
    score = thinkFor(kWhite);
  }
  // Nothing is written by the search itself.
  EXPECT_EQ(output(), "");

  std::vector<RecordingReporter::Line> exact;
  for (const auto& l : recorder.lines)
    if (l.bound == PvBound::Exact) exact.push_back(l);
  ASSERT_FALSE(exact.empty());
  for (size_t i = 1; i < exact.size(); ++i) EXPECT_LE(exact[i - 1].depth, exact[i].depth);
  const RecordingReporter::Line& last = exact.back();
  EXPECT_EQ(last.depth, 6);
  EXPECT_EQ(last.score, score);
  EXPECT_EQ(firstWord(last.moves), "e7f7");
  EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), "e7f7");

  EXPECT_EQ(recorder.iterations, std::vector<int>{6});
  ASSERT_FALSE(recorder.rootMoveNumbers.empty());
  for (int n : recorder.rootMoveNumbers) EXPECT_TRUE(n >= 1 && n <= rootMoveCount(ctx)) << n;
}

}  // namespace
}  // namespace searchtest
