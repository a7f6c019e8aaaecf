// The search asked through a request alone, without the front end's game
// state: what the result carries, how the stop requests and a move time
// end it, and a search with nothing installed at all.
#include <cstdio>
#include <cstdlib>

#include "search_fixture.h"

namespace searchtest {
namespace {

using Request = SearchTest;

SearchRequest toDepth(int side, int depth) {
  SearchRequest request;
  request.side = side;
  request.limits.depth = depth;
  return request;
}

TEST_F(Request, TheResultCarriesTheMoveTheReplyAndTheLine) {
  SearchContext* ctx = gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  installSearchReporter(nullptr);  // the silent reporter: nothing is written at all
  const SearchResult r = think(ctx, toDepth(kWhite, 5));
  installSearchReporter(&protocolReporter());
  EXPECT_EQ(output(), "");
  ASSERT_GE(r.line.length, 2);
  EXPECT_EQ(r.bestMove, r.line.moves[1]);
  EXPECT_EQ(r.ponderMove, r.line.moves[2]);
  EXPECT_EQ(r.depth, 5);
  EXPECT_FALSE(r.fromBook);
  EXPECT_FALSE(r.clockStopped);
  EXPECT_EQ(lineText(ctx, r.line), lineText(ctx, ctx->pvArray[1]));
  EXPECT_LE(r.searchStartMillis, r.endMillis);

  // A mated side: no move and no search.
  ctx = gameFromFen("7k/8/8/8/8/8/5PPP/1r4K1 w - - 0 1");
  const SearchResult mated = think(ctx, toDepth(kWhite, 5));
  EXPECT_EQ(mated.bestMove, 0u);
  EXPECT_EQ(mated.line.length, 0);
  EXPECT_EQ(mated.score, matedIn(0));
  EXPECT_EQ(mated.depth, 0);
}

int partialLine() { return 1; }

TEST_F(Request, AStopFromTheInputPollEndsTheSearchWithAMove) {
  // "?" ends the search as the clock would; "stop" does not count as the
  // clock's.  Either way the move is a root move.
  struct Case {
    StopRequest stop;
    bool clockStopped;
  } cases[] = {{StopRequest::kMoveNow, true}, {StopRequest::kStop, false}, {StopRequest::kAbort, false}};
  for (const Case& c : cases) {
    SetUp();
    SearchContext* ctx = gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    static StopRequest stop;
    stop = c.stop;
    searchInputs.input.partialLineBuffered = partialLine;
    searchInputs.input.pollInput = [] { requestStop(stop); };
    const SearchResult r = think(ctx, toDepth(kWhite, 30));
    EXPECT_TRUE(stopRequested());
    EXPECT_EQ(r.clockStopped, c.clockStopped);
    EXPECT_LT(r.depth, 30);
    bool isRootMove = false;
    for (int i = 0; i < rootMoveCount(ctx); ++i) isRootMove |= rootMoves(ctx)[i] == r.bestMove;
    EXPECT_TRUE(isRootMove);
  }
}

TEST_F(Request, TheResultCarriesTheNodesTheSearchCounted) {
  // The full-width and quiescence nodes, as the status line counts them:
  // with two threads the helper's nodes too; a mated root counts one.
  for (int threads : {1, 2}) {
    SetUp();
    settings.threadCount = threads;
    SearchContext* ctx = gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const SearchResult r = think(ctx, toDepth(kWhite, 6));
    settings.threadCount = 1;
    EXPECT_GT(r.nodes, 1000) << threads;
    EXPECT_EQ(r.nodes, searchedNodes(ctx)) << threads;
    EXPECT_EQ(r.nodes, searchProgress().nodes) << threads;
  }
  SearchContext* ctx = gameFromFen("7k/8/8/8/8/8/5PPP/1r4K1 w - - 0 1");
  EXPECT_EQ(think(ctx, toDepth(kWhite, 5)).nodes, 1);
}

TEST_F(Request, AMoveTimeAloneEndsTheSearchAtItsTime) {
  // A tool's request: a move time, no game clock running, no depth.  The
  // poll ends a search that overruns by far, so that one that would never
  // stop fails here instead of hanging.
  SearchContext* ctx = gameFromFen("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
  game.clockMillis = platform::tickMillis;
  static int64_t deadline;
  static bool overran;
  overran = false;
  deadline = platform::tickMillis() + 5000;
  searchInputs.input.partialLineBuffered = partialLine;
  searchInputs.input.pollInput = [] {
    if (platform::tickMillis() < deadline) return;
    overran = true;
    requestStop(StopRequest::kStop);
  };
  SearchRequest request;
  request.side = kWhite;
  request.limits.moveTimeMillis = 300;
  const int64_t start = platform::tickMillis();
  const SearchResult r = think(ctx, request);
  const int64_t took = platform::tickMillis() - start;
  EXPECT_FALSE(overran);
  EXPECT_TRUE(r.clockStopped);
  EXPECT_NE(r.bestMove, 0u);
  EXPECT_GE(r.endMillis - r.searchStartMillis, 300);
  EXPECT_LT(took, 2000);
}

// A search of the engine's own tells what a move made at once would have
// taken: its start to its first time check with a result (a millisecond
// at least, within the search), and, searching long enough to tell, the
// main thread's share of the processor.  A ponder search tells no
// shortest move (its clock starts at the ponder hit), and neither does a
// search too short to reach a time check.
TEST_F(Request, TheResultTellsWhatAMoveMadeAtOnceTakes) {
  SearchContext* ctx = gameFromFen("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
  game.clockMillis = platform::tickMillis;
  SearchRequest request;
  request.side = kWhite;
  request.limits.moveTimeMillis = 100;
  SearchResult r = think(ctx, request);
  EXPECT_GE(r.shortestMoveMicros, 1000);
  EXPECT_LE(r.shortestMoveMicros, (r.endMillis - r.searchStartMillis) * 1000);
  EXPECT_GT(r.processorShare, 0);
  EXPECT_LE(r.processorShare, 1000);
  request.mode = SearchMode::kPonder;
  request.limits.moveTimeMillis = 0;
  request.limits.depth = 5;
  r = think(ctx, request);
  EXPECT_EQ(r.shortestMoveMicros, -1);
  request.mode = SearchMode::kThink;
  request.limits.depth = 1;
  ctx = gameFromFen("7k/8/8/8/8/8/8/K7 w - - 0 1");
  r = think(ctx, request);
  EXPECT_EQ(r.shortestMoveMicros, -1);
  EXPECT_EQ(r.processorShare, -1);
}

// A search as a tool would start it, with nothing installed: the tables of
// the board, the edition, the main context and the position only.  Ends
// the process, writing the move and the depth.
[[noreturn]] void thinkWithNothingInstalled() {
  initBoardTables();
  edition = Edition::DeepTolvane7;
  SearchContext* ctx = ensureMainContext();
  if (!parseFen(ctx, "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1")) std::_Exit(2);
  setUpSearchRoot(ctx, GameKeys::kStartAtPosition);
  const SearchResult r = think(ctx, toDepth(kWhite, 3));
  std::fprintf(stderr, "move %s depth %d mate %d\n", formatCoordinateMove(r.bestMove), r.depth,
               r.score == kMateInOne);
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(SearchWithNothingInstalled, FindsTheMateWithItsOwnDefaults) {
  // A fresh process: no test has installed the game, the settings or the
  // input seam there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(thinkWithNothingInstalled(), ::testing::ExitedWithCode(0), "^move d1d8 depth 3 mate 1\n$");
}

}  // namespace
}  // namespace searchtest
