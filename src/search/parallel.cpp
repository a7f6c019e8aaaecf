// The parallel search with split blocks and spin locks.
#include "search/parallel.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "board/board.h"
#include "board/edition.h"
#include "platform/platform.h"
#include "search/movepick.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_margins.h"

ThreadPool threadPool;

ThreadPool::~ThreadPool() {
  // The blocks are left to the end of the process: the table that holds
  // them may be gone already.
  if (!helperThread.joinable()) return;
  // A fatal error can end the process from inside a search (std::exit on
  // either thread): the helper is left to the end of the process then, as
  // it could not be joined.
  if (searchActive.load() || std::this_thread::get_id() == helperThread.get_id()) {
    helperThread.detach();
    return;
  }
  endHelperThread();
}

void ThreadPool::endHelperThread() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex);
    endHelper = true;
  }
  wake.notify_all();
  if (helperThread.joinable()) helperThread.join();
}

bool startStdThread(int t, int threads) {
  try {
    threadPool.helperThread = std::thread(threadMain, t, threads);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

namespace {

using platform::spinLock;
using platform::spinUnlock;

constexpr int64_t kSpinsPerSleep = 500000000;
// A waiting thread spins, and gives up the processor every thousand
// spins (some tens of microseconds): where the threads outnumber the free
// cores, the thread it waits for then runs at once instead of after its
// time slice; with a core of its own the yield returns at once.
constexpr int64_t kSpinsPerYield = 1000;
inline void waitStep(int64_t& spins) {
  platform::cpuPause();
  if (++spins % kSpinsPerYield == 0) std::this_thread::yield();
}

inline int firstSlotOf(int t) { return 1 + kBlocksPerThread * t; }

void allocateBlocks(int t) {
  for (int i = firstSlotOf(t); i < firstSlotOf(t) + kBlocksPerThread; ++i) {
    SearchContext* block = boardState.contextTable[i] ? boardState.contextTable[i] : allocateContext();
    if (!block) continue;
    block->inUse.store(0);
    block->parentBlock = nullptr;
    block->blockLock.store(0);
    block->threadIndex = t;
    boardState.contextTable[i] = block;
  }
}

void freeBlocks(int t) {
  for (int i = firstSlotOf(t); i < firstSlotOf(t) + kBlocksPerThread; ++i) {
    freeContext(boardState.contextTable[i]);
    boardState.contextTable[i] = nullptr;
  }
}

// A child's node count added to its parent's (under the parent's lock).
inline void addCount(std::atomic<int64_t>& to, const std::atomic<int64_t>& from) {
  to.store(to.load(std::memory_order_relaxed) + from.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
// Other counters, which only the main thread reads once the search is
// over; they stay below 2^31.
inline void addCount(int32_t& to, int32_t from) {
  to = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(to) + from, INT32_MAX));
}

}  // namespace

int activeThreads() {
  if (!isReferenceEdition()) return 1;
  const int n = searchSettings().threadCount.load(std::memory_order_relaxed);
  return n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
}

void initSplitBlocks() {
  // The main thread's blocks live for the whole run: made once.
  static bool done = false;
  if (done) return;
  done = true;
  allocateBlocks(0);
  spinLock(threadPool.startupLock);
  threadPool.startedThreads.fetch_add(1);
  spinUnlock(threadPool.startupLock);
}

void threadMain(int t, int threads) {
  spinLock(threadPool.startupLock);
  threadPool.startedThreads.fetch_add(1);
  spinUnlock(threadPool.startupLock);
  for (int64_t spins = 0; threadPool.startedThreads.load() < threads;) waitStep(spins);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(threadPool.wakeMutex);
      threadPool.helperBlocked = true;
      threadPool.wake.wait(lock, [] { return threadPool.searchActive.load() || threadPool.endHelper; });
      threadPool.helperBlocked = false;
      if (threadPool.endHelper) return;
    }
    threadWait(t, nullptr);
  }
}

void startSearchThreads(SearchContext* mainCtx, HelperWake wake) {
  initSplitBlocks();
  threadPool.workSlots[0].store(mainCtx);
  threadPool.wakePending = activeThreads() > 1;
  if (wake == HelperWake::kNow) wakeSearchThreads();
}

void wakeSearchThreads() {
  if (!threadPool.wakePending) return;
  threadPool.wakePending = false;
  // The helper is made by the first search that takes it.  Its blocks are
  // made here, so that only this thread writes the table of blocks.
  const int threads = activeThreads();
  for (int t = threadPool.createdThreads + 1; t < threads; ++t) {
    threadPool.workSlots[t].store(nullptr);
    allocateBlocks(t);
    if (!threadPool.startThread(t, threads)) {
      freeBlocks(t);
      break;
    }
    threadPool.createdThreads = t;
  }
  if (threads < 2 || threadPool.createdThreads == 0) return;
  // The search goes on without waiting: the helper joins in once it runs
  // (a split needs an idle thread).
  {
    std::lock_guard<std::mutex> lock(threadPool.wakeMutex);
    threadPool.searchActive.store(true);
  }
  threadPool.wake.notify_all();
}

void stopSearchThreads(SearchContext*) {
  threadPool.wakePending = false;
  if (threadPool.createdThreads == 0) return;
  // Every split of the search has been merged: the helper has nothing
  // left of it but to notice that it is over.
  threadPool.searchActive.store(false);
  foldHashUsedSlots();
}

void endSearchThreads() {
  if (threadPool.createdThreads == 0) return;
  threadPool.searchActive.store(false);
  threadPool.endHelperThread();
  for (int t = 1; t <= threadPool.createdThreads; ++t) {
    freeBlocks(t);
    threadPool.workSlots[t].store(nullptr);
  }
  threadPool.createdThreads = 0;
  threadPool.endHelper = false;  // the helper is gone: no lock needed
}

bool helperThreadBlocked() {
  std::lock_guard<std::mutex> lock(threadPool.wakeMutex);
  return threadPool.helperBlocked;
}

int threadWait(int t, SearchContext* waitBlock) {
  for (;;) {
    spinLock(threadPool.smpLock);
    threadPool.idleThreads.fetch_add(1);
    spinUnlock(threadPool.smpLock);
    for (int64_t spins = 0; !threadPool.workSlots[t].load(); ) {
      if (waitBlock ? waitBlock->helperCount.load() == 0 : !threadPool.searchActive.load()) break;
      waitStep(spins);
      if (spins >= kSpinsPerSleep) {
        spins = 0;
        platform::sleepMillis(1);
      }
    }
    spinLock(threadPool.smpLock);
    if (!threadPool.workSlots[t].load()) threadPool.workSlots[t].store(waitBlock);
    threadPool.idleThreads.fetch_sub(1);
    spinUnlock(threadPool.smpLock);
    SearchContext* block = threadPool.workSlots[t].load();
    if (block == waitBlock) return 0;
    const int value = searchSplitPoint(block, block->splitAlpha, block->splitBeta, block->splitValue,
                                       block->splitSide, block->splitDepth, block->splitPly);
    SearchContext* parent = block->parentBlock;
    spinLock(threadPool.smpLock);
    spinLock(parent->blockLock);
    mergeHelperContext(parent, block, value);
    parent->helperCount.fetch_sub(1);
    parent->childBlocks[t] = nullptr;
    spinUnlock(parent->blockLock);
    spinUnlock(threadPool.smpLock);
    threadPool.workSlots[t].store(nullptr);
  }
}

int splitNode(SearchContext* block) {
  spinLock(threadPool.smpLock);
  int idle = -1;
  const int threads = activeThreads();
  for (int k = 0; k < threads; ++k)
    if (!threadPool.workSlots[k].load()) idle = k;
  // An empty work slot alone is no idle thread: the helper's is empty also
  // while it is blocked between searches, or on its way there once the
  // last search was over, and work put there would never be taken (the
  // node would wait for it for ever).  Only a thread counted in the idle
  // loop, which looks at its slot under this lock before it leaves, takes
  // it.
  if (idle < 0 || threadPool.idleThreads.load() <= 0 || block->stopFlag.load()) {
    spinUnlock(threadPool.smpLock);
    return 0;
  }
  const int owner = block->threadIndex;
  threadPool.workSlots[owner].store(nullptr);
  block->helperCount.store(0);
  int children = 0;
  for (int k = 0; k < threads && children < 2; ++k) {
    block->childBlocks[k] = nullptr;
    if (threadPool.workSlots[k].load()) continue;
    SearchContext* child = takeHelperContext(block, k);
    if (!child) continue;
    block->childBlocks[k] = child;
    child->threadIndex = k;
    child->parentBlock = block;
    block->helperCount.fetch_add(1);
    ++children;
  }
  block->mergedValue = block->splitValue;
  if (children == 0) {
    threadPool.workSlots[owner].store(block);
    spinUnlock(threadPool.smpLock);
    return 0;
  }
  for (int k = 0; k < threads; ++k)
    if (block->childBlocks[k]) threadPool.workSlots[k].store(block->childBlocks[k]);
  spinUnlock(threadPool.smpLock);
  threadWait(owner, block);
  return 1;
}

SearchContext* takeHelperContext(SearchContext* parent, int t) {
  SearchContext* child = nullptr;
  for (int i = firstSlotOf(t); i < firstSlotOf(t) + kBlocksPerThread && !child; ++i)
    if (boardState.contextTable[i] && !boardState.contextTable[i]->inUse.load()) child = boardState.contextTable[i];
  for (int i = 1; i < kContextSlots && !child; ++i)
    if (boardState.contextTable[i] && !boardState.contextTable[i]->inUse.load()) child = boardState.contextTable[i];
  if (!child) return nullptr;
  child->inUse.store(1);
  child->stopFlag.store(0);
  child->childBlocks[0] = child->childBlocks[1] = nullptr;

  const int p = parent->splitPly;
  child->pos = parent->pos;
  child->pvArray[p] = parent->pvArray[p];
  child->pvArray[p + 1] = parent->pvArray[p + 1];
  child->moveSelect[p] = parent->moveSelect[p];
  child->hashMove[p] = parent->hashMove[p];
  // The moves of ply p stay in the parent's list; the child's indices keep
  // the same room above them (and the list's size, which the evasion tests
  // read).
  child->moveListStart[p - 1] = parent->moveListStart[p - 1];
  child->moveListStart[p] = parent->moveListStart[p];
  for (int i = 0; i <= p; ++i) {
    child->savedHashKeys[i] = parent->savedHashKeys[i];
    child->savedPawnKeys[i] = parent->savedPawnKeys[i];
    child->plyState[i] = parent->plyState[i];
    child->currentMove[i] = parent->currentMove[i];
    child->inCheck[i] = parent->inCheck[i];
    child->kingEvasions[i] = parent->kingEvasions[i];
    child->extensionFlags[i] = parent->extensionFlags[i];
  }
  std::memcpy(child->killer1, parent->killer1, sizeof child->killer1);
  std::memcpy(child->killer2, parent->killer2, sizeof child->killer2);
  std::memcpy(child->killerCount1, parent->killerCount1, sizeof child->killerCount1);
  std::memcpy(child->killerCount2, parent->killerCount2, sizeof child->killerCount2);
  std::memcpy(child->historyWhite, parent->historyWhite, sizeof child->historyWhite);
  std::memcpy(child->historyBlack, parent->historyBlack, sizeof child->historyBlack);
  child->gameKeyCount = parent->gameKeyCount;
  const int keys = std::clamp(parent->gameKeyCount + p + 1, 0, kGameKeyCapacity);
  std::memcpy(child->gameKeys, parent->gameKeys, sizeof(uint64_t) * keys);
  child->positionalMarginWhite = parent->positionalMarginWhite;
  child->positionalMarginBlack = parent->positionalMarginBlack;
  child->seldepth = parent->seldepth;
  child->useTablebases = parent->useTablebases;
  child->npsPollBase = parent->npsPollBase;
  child->pollCountdown = parent->pollCountdown;
  child->splitAlpha = parent->splitAlpha;
  child->splitBeta = parent->splitBeta;
  child->splitValue = parent->splitValue;
  child->splitSide = parent->splitSide;
  child->splitDepth = parent->splitDepth;
  child->splitPly = p;
  child->nodes = child->quiesceNodes = child->tbHits = child->evalCount = 0;
  child->firstMoveGrace = 0;
  child->mergedValue = 0;
  child->evaluatedPawnKey = 0;
  return child;
}

int searchSplitPoint(SearchContext* block, int alpha, int beta, int, int side, int depth, int p) {
  NodeState node;
  node.ply = p;
  node.side = side;
  node.depth = depth;
  node.inCheck = block->inCheck[p] != 0;
  node.evasionCount = node.inCheck ? plyListSize(block->parentBlock, p) : 0;
  node.menBesidesPawns = menBesidesPawns(block->pos, side);
  MoveLoop loop;
  loop.alpha = loop.best = loop.alphaAtEntry = alpha;
  loop.beta = beta;
  loop.savedFlags = block->extensionFlags[p];
  loop.firstMove = false;
  // A stop returns the alpha reached; no killers, history or table entries
  // are written here: the split node does that with the merged value.
  return searchMoves<true>(block, node, loop) == MoveLoopEnd::kCutoff ? loop.value : loop.alpha;
}

Move takeSplitPointMove(SearchContext* block, NodeState& node) {
  SearchContext* parent = block->parentBlock;
  const int p = node.ply;
  spinLock(parent->blockLock);
  const int stage = node.inCheck ? nextEvasion(parent, p, node.side) : nextMove(parent, p, node.side);
  const Move move = parent->currentMove[p];
  block->kingEvasions[p] = parent->kingEvasions[p];
  spinUnlock(parent->blockLock);
  if (!stage) return 0;
  block->currentMove[p] = move;
  return move;
}

void failHighAtSplitPoint(SearchContext* block, int p) {
  SearchContext* parent = block->parentBlock;
  // A failing-high child writes no line of its own.
  PvRecord& line = block->pvArray[p + 1];
  for (int i = 1; i <= p; ++i) line.moves[i] = block->currentMove[i];
  line.length = p;
  line.endKind = kPvEndLeaf;
  spinLock(threadPool.smpLock);
  spinLock(parent->blockLock);
  if (!block->stopFlag.load())
    for (SearchContext* sibling : parent->childBlocks)
      if (sibling && sibling != block) stopBlock(sibling);
  spinUnlock(parent->blockLock);
  spinUnlock(threadPool.smpLock);
}

void stopBlock(SearchContext* block) {
  spinLock(block->blockLock);
  block->stopFlag.store(1);
  for (SearchContext* child : block->childBlocks)
    if (child) stopBlock(child);
  spinUnlock(block->blockLock);
}

void mergeHelperContext(SearchContext* parent, SearchContext* child, int value) {
  const int p = child->splitPly;
  if (searchedNodes(child) > 0 && !child->stopFlag.load() && value > parent->mergedValue) {
    parent->pvArray[p + 1] = child->pvArray[p + 1];
    parent->mergedValue = value;
    std::memcpy(parent->killer1, child->killer1, sizeof parent->killer1);
    std::memcpy(parent->killer2, child->killer2, sizeof parent->killer2);
    std::memcpy(parent->killerCount1, child->killerCount1, sizeof parent->killerCount1);
    std::memcpy(parent->killerCount2, child->killerCount2, sizeof parent->killerCount2);
    std::memcpy(parent->historyWhite, child->historyWhite, sizeof parent->historyWhite);
    std::memcpy(parent->historyBlack, child->historyBlack, sizeof parent->historyBlack);
  }
  parent->positionalMarginWhite = std::max(parent->positionalMarginWhite, child->positionalMarginWhite);
  parent->positionalMarginBlack = std::max(parent->positionalMarginBlack, child->positionalMarginBlack);
  parent->seldepth = std::max(parent->seldepth, child->seldepth);
  parent->pollCountdown = std::min(parent->pollCountdown, child->pollCountdown);
  addCount(parent->nodes, child->nodes);
  addCount(parent->quiesceNodes, child->quiesceNodes);
  addCount(parent->evalCount, child->evalCount);
  addCount(parent->tbHits, child->tbHits);
  child->inUse.store(0);
}
