// The parallel search: two threads sharing nodes through split blocks.
// The suites named TwoThreads run under ThreadSanitizer as well.
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "search/movepick.h"
#include "search/parallel.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

class TwoThreads : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    endSearchThreads();  // a helper left by an earlier test is ended
    settings.threadCount = 2;
    threadPool.startThread = defaultStart();
  }
  void TearDown() override {
    endSearchThreads();
    settings.threadCount = 1;
    settings.minSplitDepth = 3;
    threadPool.startThread = defaultStart();
  }
  static bool (*defaultStart())(int, int) {
    static bool (*const original)(int, int) = threadPool.startThread;
    return original;
  }
  // Once the helper (if there is one) has noticed the end of the search
  // and blocks: every block is free and no thread waits for work.
  void expectSettled() {
    if (threadPool.createdThreads > 0)
      while (!helperThreadBlocked()) std::this_thread::yield();
    for (int i = 1; i <= kBlocksPerThread; ++i) {
      ASSERT_NE(boardState.contextTable[i], nullptr);
      EXPECT_EQ(boardState.contextTable[i]->inUse.load(), 0) << i;
    }
    for (int i = 1 + kBlocksPerThread; i < kContextSlots; ++i) {
      SearchContext* block = boardState.contextTable[i];
      EXPECT_EQ(block != nullptr, threadPool.createdThreads > 0) << i;
      if (block) {
        EXPECT_EQ(block->inUse.load(), 0) << i;
      }
    }
    EXPECT_EQ(threadPool.idleThreads.load(), 0);
    EXPECT_FALSE(threadPool.searchActive.load());
    EXPECT_EQ(threadPool.workSlots[1].load(), nullptr);
    EXPECT_EQ(threadPool.smpLock.load(), 0);
  }
};

TEST_F(TwoThreads, SameMovesAndMateScoresAsOneThread) {
  struct Case {
    const char* fen;
    int depth;
    int score;  // 0: a material win of at least 3000
    const char* move;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 5, 65534, "d1d8"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 7, 65532, "d5f6"},
      {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 7, 65532, "g3g6"},
      {"3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1", 9, 65526, "d6h2"},
      {"rnbqkb1r/pppp1ppp/8/4P3/6n1/7P/PPPNPPP1/R1BQKBNR b KQkq - 0 1", 7, 0, "g4e3"},
      {"r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - - 0 1", 7, 0, "e7f7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SearchContext* ctx = gameFromFen(c.fen);
    clearHash();
    game.depthLimit = c.depth;
    const int score = thinkFor(boardState.sideToMove);
    if (c.score) {
      EXPECT_EQ(score, c.score);
    } else {
      EXPECT_GE(score, 3000);
    }
    EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), c.move);
    expectSettled();
  }
}

TEST_F(TwoThreads, ManyShortSearchesAtSmallSplitDepths) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
  };
  int searches = 0;
  for (int split = 1; split <= 3; ++split) {
    for (const char* fen : fens) {
      for (int depth = 2; depth <= 6; ++depth) {
        SCOPED_TRACE(testing::Message() << fen << " split " << split << " depth " << depth);
        SearchContext* ctx = gameFromFen(fen);
        const Position before = ctx->pos;
        settings.minSplitDepth = split;
        game.depthLimit = depth;
        thinkFor(boardState.sideToMove);
        ++searches;
        EXPECT_EQ(std::memcmp(&before, &ctx->pos, sizeof(Position)), 0);
        EXPECT_GE(ctx->pvArray[1].length, 1);
        expectSettled();
      }
    }
  }
  EXPECT_EQ(searches, 60);
}

int partialLine() { return 1; }
int polls = 0;
bool sawSplit = false;
// The poll runs on the main thread, mostly inside split blocks once the
// search is deep (some 400,000 nodes in).
constexpr int kStopPoll = 400000 / kPollNodes;
void stopAtLaterPoll() {
  for (int i = 1; i < kContextSlots; ++i)
    if (boardState.contextTable[i] && boardState.contextTable[i]->inUse.load()) sawSplit = true;
  if (++polls == kStopPoll) searchRecord.abortSearch = 1;
}

TEST_F(TwoThreads, AStopEndsBothThreads) {
  SearchContext* ctx = gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  searchInputs.input.partialLineBuffered = partialLine;
  searchInputs.input.pollInput = stopAtLaterPoll;
  polls = 0;
  sawSplit = false;
  settings.npsEstimate = 0;
  thinkFor(kWhite);
  EXPECT_EQ(polls, kStopPoll);
  EXPECT_TRUE(sawSplit);
  EXPECT_TRUE(searchRecord.abortSearch.load());
  EXPECT_GE(ctx->pvArray[1].length, 1);
  expectSettled();
}

// The status line reads the main context's counters at every poll while
// the other thread merges its counts into them.
int64_t statusReads = 0;
void readStatusCounters() {
  statusReads += searchedNodes(&mainContext()) > 0;
  if (++polls == kStopPoll) searchRecord.abortSearch = 1;
}

TEST_F(TwoThreads, TheStatusLineReadsTheCountersWhileTheOtherThreadMerges) {
  SearchContext* ctx = gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  searchInputs.input.partialLineBuffered = partialLine;
  searchInputs.input.pollInput = readStatusCounters;
  polls = 0;
  statusReads = 0;
  thinkFor(kWhite);
  EXPECT_EQ(polls, kStopPoll);
  EXPECT_GT(statusReads, 0);
  expectSettled();
  // One more node past 32 bits.
  ctx->nodes = 2147483647;
  countNode(ctx->nodes);
  EXPECT_EQ(searchedNodes(ctx), 2147483648LL + ctx->quiesceNodes);
}

bool cannotStart(int, int) { return false; }

TEST_F(TwoThreads, WhenTheSecondThreadCannotStartOneThreadSearches) {
  SearchContext* ctx = gameFromFen("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1");
  threadPool.startThread = cannotStart;
  game.depthLimit = 5;
  EXPECT_EQ(thinkFor(kWhite), 65532);
  EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), "d5f6");
  expectSettled();
}

TEST_F(TwoThreads, OlderEditionsSearchOnOneThread) {
  edition = Edition::Tolvane6;
  EXPECT_EQ(activeThreads(), 1);
  edition = Edition::DeepTolvane7;
  settings.threadCount = 8;
  EXPECT_EQ(activeThreads(), 2);
  settings.threadCount = 0;
  EXPECT_EQ(activeThreads(), 1);
}

// ------------------------------------------------------------ the helper's lifecycle

// What the polls of a search saw of the helper thread.
struct HelperSeen {
  int polls = 0;
  int firstWorkPoll = 0;   // the first poll with one of the helper's blocks in use (0: none)
  int firstAwakePoll = 0;  // the first poll with a helper thread not blocked (0: none)
};
HelperSeen seen;
// The frozen clock moves on 4 ms at poll clockStepPoll - 10 and 1 ms more
// at clockStepPoll (0: never).
int clockStepPoll = 0;

bool helperBlockInUse() {
  for (int i = 1 + kBlocksPerThread; i < kContextSlots; ++i)
    if (boardState.contextTable[i] && boardState.contextTable[i]->inUse.load()) return true;
  return false;
}
void watchHelper() {
  ++seen.polls;
  if (!seen.firstWorkPoll && helperBlockInUse()) seen.firstWorkPoll = seen.polls;
  if (!seen.firstAwakePoll && threadPool.createdThreads > 0 && !helperThreadBlocked())
    seen.firstAwakePoll = seen.polls;
  if (clockStepPoll && seen.polls == clockStepPoll - 10) frozenTick() += 4;
  if (clockStepPoll && seen.polls == clockStepPoll) frozenTick() += 1;
  if (seen.polls == kStopPoll) searchRecord.abortSearch = 1;
}
// A search of the middle game stopped at kStopPoll, watched at every poll.
HelperSeen watchedSearch() {
  gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  searchInputs.input.partialLineBuffered = partialLine;
  searchInputs.input.pollInput = watchHelper;
  seen = HelperSeen{};
  settings.npsEstimate = 0;
  thinkFor(kWhite);
  EXPECT_EQ(seen.polls, kStopPoll);
  return seen;
}

TEST_F(TwoThreads, OneHelperThreadServesSearchAfterSearch) {
  initSplitBlocks();  // the main thread counted in
  const int started = threadPool.startedThreads.load();
  std::thread::id helper;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    clockStepPoll = 0;
    EXPECT_GT(watchedSearch().firstWorkPoll, 0);
    ASSERT_EQ(threadPool.createdThreads, 1);
    if (i == 0) helper = threadPool.helperThread.get_id();
    EXPECT_EQ(threadPool.helperThread.get_id(), helper);
    expectSettled();
  }
  EXPECT_EQ(threadPool.startedThreads.load(), started + 1);
}

TEST_F(TwoThreads, TheThreadCountChangesBetweenSearches) {
  // A search on one thread leaves the helper blocked; the next on two
  // takes it again.
  clockStepPoll = 0;
  for (int threads : {2, 1, 2}) {
    SCOPED_TRACE(threads);
    settings.threadCount = threads;
    const HelperSeen s = watchedSearch();
    if (threads == 1) {
      EXPECT_EQ(s.firstWorkPoll, 0);
      EXPECT_EQ(s.firstAwakePoll, 0);
    } else {
      EXPECT_GT(s.firstWorkPoll, 0);
    }
    EXPECT_EQ(threadPool.createdThreads, 1);
    expectSettled();
  }
}

TEST_F(TwoThreads, SearchesBackToBackWhileTheHelperIsStillAwake) {
  // Each search starts as soon as the last one ended, the helper maybe
  // still in its wait for work, the thread count switching among them.
  struct Case {
    const char* fen;
    int threads;
    int depth;
    int score;
    const char* move;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 2, 5, 65534, "d1d8"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2, 6, 65532, "d5f6"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, 4, 65534, "d1d8"},
      {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 2, 7, 65532, "g3g6"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 1, 5, 65532, "d5f6"},
  };
  settings.minSplitDepth = 2;
  for (int round = 0; round < 8; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << " " << c.fen << " threads " << c.threads);
      SearchContext* ctx = gameFromFen(c.fen);
      settings.threadCount = c.threads;
      game.depthLimit = c.depth;
      EXPECT_EQ(thinkFor(boardState.sideToMove), c.score);
      EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), c.move);
    }
  }
  expectSettled();
}

// A helper thread that runs only once the test lets it.
std::mutex gateMutex;
std::condition_variable gateOpened;
bool gateOpen = false;
bool startBehindGate(int t, int threads) {
  try {
    threadPool.helperThread = std::thread([t, threads] {
      {
        std::unique_lock<std::mutex> lock(gateMutex);
        gateOpened.wait(lock, [] { return gateOpen; });
      }
      threadMain(t, threads);
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
void openGate() {
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    gateOpen = true;
  }
  gateOpened.notify_all();
}

TEST_F(TwoThreads, ASearchOverBeforeTheHelperRanDoesNotWaitForIt) {
  gateOpen = false;
  threadPool.startThread = startBehindGate;
  clockStepPoll = 0;
  // The search ends (here at its stop) with the helper not yet running:
  // it searched alone.
  const HelperSeen alone = watchedSearch();
  EXPECT_EQ(alone.firstWorkPoll, 0);
  EXPECT_EQ(threadPool.idleThreads.load(), 0);
  EXPECT_FALSE(threadPool.searchActive.load());
  EXPECT_GE(mainContext().pvArray[1].length, 1);
  // Once it runs it finds the search over and blocks; the next search
  // takes it.
  openGate();
  expectSettled();
  EXPECT_GT(watchedSearch().firstWorkPoll, 0);
  expectSettled();
}

TEST_F(TwoThreads, ASearchOnTheClockTakesTheHelperAfterAFewMilliseconds) {
  game.clockStarted = 1;
  game.periodMoves[0] = 1000;
  setOwnClock(600000);
  // A search on a clock of ten minutes that ends before its fifth
  // millisecond (here by its stop, the frozen clock never moving) searches
  // alone, as a move made at once does: no helper is even made.
  clockStepPoll = 0;
  const HelperSeen quick = watchedSearch();
  EXPECT_EQ(quick.firstWorkPoll, 0);
  EXPECT_EQ(threadPool.createdThreads, 0);
  expectSettled();
  // The frozen clock reaches the search's fourth millisecond at poll 10
  // and its fifth at poll 20: from then on the helper is made and works.
  clockStepPoll = 20;
  const HelperSeen first = watchedSearch();
  EXPECT_GT(first.firstAwakePoll, clockStepPoll);
  EXPECT_GT(first.firstWorkPoll, clockStepPoll);
  EXPECT_EQ(threadPool.createdThreads, 1);
  expectSettled();
  // The helper made, the same holds: it stays blocked until then.
  const HelperSeen next = watchedSearch();
  EXPECT_GT(next.firstAwakePoll, clockStepPoll);
  EXPECT_GT(next.firstWorkPoll, clockStepPoll);
  // Read only once the helper is back to waiting: the search made at once
  // must not wake it, but one that had not yet settled would look awake.
  expectSettled();
  clockStepPoll = 0;
  const HelperSeen quickAgain = watchedSearch();
  EXPECT_EQ(quickAgain.firstAwakePoll, 0);
  EXPECT_EQ(quickAgain.firstWorkPoll, 0);
  expectSettled();
}

TEST_F(TwoThreads, TheTimeControlWakesTheHelperFromTheFifthMillisecondUnlessTheLimitIsNear) {
  // The time check of a search on the clock, at `elapsed` milliseconds
  // with the hard limit at `limit`.
  struct Case {
    int64_t elapsed;
    int32_t limit;
    bool depthLimit;  // no hard limit stops the search
    bool wakes;
  } cases[] = {
      {4, 100000, false, false}, {5, 100000, false, true}, {5, 16, false, true},  {5, 15, false, false},
      {39, 50, false, true},     {40, 50, false, false},   {2, 2, false, false},   {60, 50, false, false},
      {4, 2, true, false},       {5, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elapsed << " ms, limit " << c.limit << (c.depthLimit ? ", depth" : ""));
    SearchContext* ctx = gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    game.clockStarted = 1;
    game.periodMoves[0] = 1000;
    setOwnClock(600000);
    game.depthLimit = c.depthLimit ? 20 : 0;
    useGameRequest();
    searchRecord.searchStart = searchRecord.nextTimeCheck = frozenTick();
    searchRecord.maxTime = searchRecord.targetTime = c.limit;
    startSearchThreads(ctx, HelperWake::kLater);
    EXPECT_FALSE(threadPool.searchActive.load());
    frozenTick() += c.elapsed;
    checkTime(ctx, kCheckFromPolling);
    EXPECT_EQ(threadPool.searchActive.load(), c.wakes);
    stopSearchThreads(ctx);
    expectSettled();
  }
  EXPECT_EQ(threadPool.createdThreads, 1);  // made by the first wake, then kept
}

// Split blocks without a second thread: the block functions on their own.
class SplitBlocks : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    endSearchThreads();  // no helper blocks: thread 1 has none
    initSplitBlocks();
    ctx = gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    settings.threadCount = 2;
  }
  void TearDown() override {
    settings.threadCount = 1;
    for (int i = 1; i <= kBlocksPerThread; ++i) boardState.contextTable[i]->inUse.store(0);
    threadPool.workSlots[0].store(nullptr);
    threadPool.workSlots[1].store(nullptr);
  }
  SearchContext* ctx;
};

TEST_F(SplitBlocks, NoFreeBlockMeansNoSplit) {
  for (int i = 1; i <= kBlocksPerThread; ++i) boardState.contextTable[i]->inUse.store(1);
  threadPool.workSlots[0].store(ctx);
  threadPool.workSlots[1].store(nullptr);  // thread 1 looks idle, but no block is free
  ctx->splitPly = 2;
  EXPECT_EQ(splitNode(ctx), 0);
  EXPECT_EQ(threadPool.workSlots[0].load(), ctx);
  EXPECT_EQ(threadPool.smpLock.load(), 0);
  // Without an idle thread nothing is even tried.
  threadPool.workSlots[1].store(ctx);
  boardState.contextTable[1]->inUse.store(0);
  EXPECT_EQ(splitNode(ctx), 0);
  EXPECT_EQ(boardState.contextTable[1]->inUse.load(), 0);
}

// The helper's empty work slot while it is blocked between searches, or
// has just left the idle loop after one, is no idle thread: a node split
// for it would wait for it for ever.
TEST_F(SplitBlocks, AThreadOutsideTheIdleLoopIsNotSplitFor) {
  threadPool.workSlots[0].store(ctx);
  threadPool.workSlots[1].store(nullptr);
  ASSERT_EQ(threadPool.idleThreads.load(), 0);
  ctx->splitPly = 2;
  EXPECT_EQ(splitNode(ctx), 0);
  EXPECT_EQ(threadPool.workSlots[0].load(), ctx);
  EXPECT_EQ(threadPool.workSlots[1].load(), nullptr);
  for (int i = 1; i <= kBlocksPerThread; ++i) EXPECT_EQ(boardState.contextTable[i]->inUse.load(), 0) << i;
  EXPECT_EQ(threadPool.smpLock.load(), 0);
}

TEST_F(SplitBlocks, TakeStopAndMerge) {
  // The node at ply 2 after e1g1, with the move list of ply 2 in the parent.
  makeMove(ctx, 1, kCastleWhiteShort, kWhite);
  ctx->currentMove[1] = kCastleWhiteShort;
  startMoveSelection(ctx, 2, kStageHashMove);
  ctx->splitPly = 2;
  ctx->splitAlpha = -100;
  ctx->splitBeta = 100;
  ctx->splitValue = -100;
  ctx->splitSide = kBlack;
  ctx->splitDepth = 4;
  ctx->mergedValue = -100;
  ctx->nodes = 1000;
  ctx->quiesceNodes = 2147483000;
  ctx->historyBlack[7] = 0;

  SearchContext* a = takeHelperContext(ctx, 0);
  SearchContext* b = takeHelperContext(ctx, 1);  // thread 1 has no blocks: the main thread's next one
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->inUse.load(), 1);
  EXPECT_TRUE(positionsEqual(a->pos, ctx->pos));
  EXPECT_EQ(a->currentMove[1], kCastleWhiteShort);
  EXPECT_EQ(a->splitPly, 2);
  EXPECT_EQ(a->nodes, 0);
  EXPECT_EQ(std::memcmp(&a->plyState[2], &ctx->plyState[2], sizeof(PlyState)), 0);
  a->parentBlock = b->parentBlock = ctx;
  ctx->childBlocks[0] = a;
  ctx->childBlocks[1] = b;
  SearchContext* grandchild = takeHelperContext(a, 0);
  a->childBlocks[0] = grandchild;

  // A fail high in one child stops its sibling and everything below it.
  stopBlock(a);
  EXPECT_EQ(a->stopFlag.load(), 1);
  EXPECT_EQ(grandchild->stopFlag.load(), 1);
  EXPECT_EQ(b->stopFlag.load(), 0);

  // A stopped child adds its counts but not its line or value.
  a->nodes = 50;
  a->pvArray[3].length = 7;
  mergeHelperContext(ctx, a, 500);
  EXPECT_EQ(ctx->mergedValue, -100);
  EXPECT_NE(ctx->pvArray[3].length, 7);
  EXPECT_EQ(ctx->nodes, 1050);
  EXPECT_EQ(a->inUse.load(), 0);
  // A finished child with a better value brings its line, killers and
  // history; the node counts go past 32 bits.
  b->nodes = 20;
  b->quiesceNodes = 100;
  b->pvArray[3].length = 5;
  b->historyBlack[7] = 77;
  b->seldepth = 30;
  mergeHelperContext(ctx, b, 40);
  EXPECT_EQ(ctx->mergedValue, 40);
  EXPECT_EQ(ctx->pvArray[3].length, 5);
  EXPECT_EQ(ctx->historyBlack[7], 77);
  EXPECT_EQ(ctx->seldepth, 30);
  EXPECT_EQ(ctx->quiesceNodes, 2147483100);
  grandchild->inUse.store(0);
  ctx->historyBlack[7] = 0;
  unmakeMove(ctx, 1, kCastleWhiteShort, kWhite);
}

TEST_F(SplitBlocks, TheFirstRootMovesGraceHoldsInWhicheverContextTheMainThreadPolls) {
  // With two threads the main thread polls in its own context or in a
  // split block of it.  The grace that the first root move of an
  // iteration earns within the soft limit (a poll there) lets it finish
  // past that limit, whichever context earned it and whichever asks.
  SearchContext* block = takeHelperContext(ctx, 0);
  ASSERT_NE(block, nullptr);
  game.clockStarted = 1;
  game.periodMoves[0] = 40;
  game.lastMoveScore = 0;
  searchRecord.rootContext = ctx;
  searchRecord.searchStart = 100000;
  searchRecord.targetTime = 10000;
  searchRecord.maxTime = 100000;
  searchRecord.searchCount = 2;
  searchRecord.bestScore = 0;
  searchRecord.iterationDepth = 8;
  searchRecord.rootAlpha = searchRecord.iterationScore = 0;  // no root score in this iteration yet
  searchRecord.failLowState = 0;
  searchRecord.rootMoveIndex = 1;
  searchRecord.easyMove = 0;
  auto at = [&](int64_t elapsed, SearchContext* polling) {
    frozenTick() = searchRecord.searchStart + elapsed;
    useGameRequest();
    return checkTime(polling, kCheckFromPolling);
  };
  for (SearchContext* earns : {ctx, block}) {
    for (SearchContext* asks : {ctx, block}) {
      SCOPED_TRACE(testing::Message() << (earns == ctx ? "root" : "block") << " earns, "
                                      << (asks == ctx ? "root" : "block") << " asks");
      ctx->firstMoveGrace = block->firstMoveGrace = 0;
      searchRecord.nextTimeCheck = 0;
      EXPECT_EQ(at(5000, earns), kTimeGoOn);
      EXPECT_EQ(at(20000, asks), kTimeGoOn);
    }
  }
  // A first move begun past the soft limit has no grace: the poll stops it.
  ctx->firstMoveGrace = block->firstMoveGrace = 0;
  searchRecord.nextTimeCheck = 0;
  EXPECT_EQ(at(20000, block), kTimeStopSoft);
  ctx->firstMoveGrace = 0;
  block->inUse.store(0);
}

}  // namespace
}  // namespace searchtest
