// The parallel search: a second thread shares the moves of a node once its
// first move has been searched, each thread working in a split block (a
// SearchContext of its own that copies the node).  Blocks are taken and
// merged under the global lock, then the parent block's lock, then the
// child block's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "board/context.h"

constexpr int kMaxThreads = 2;
constexpr int kBlocksPerThread = 16;

// Starts threadMain(t) on the pool's helper thread; false when the system
// cannot start one.
bool startStdThread(int t, int threads);

// The search threads and what they share: one instance, threadPool.
//
// The helper thread is made by the first search on two threads that takes
// it, and kept for the rest of the run.  While a search runs it waits for
// work in threadWait, spinning (a split needs it at once); between
// searches, and through searches on one thread, it is blocked on `wake`
// and takes no processor time.  Neither thread waits for the other at a
// search's start or end: the search wakes the helper, and at its end only
// tells it that the search is over.  A search on the clock takes it only
// once it has run a few milliseconds (the time control asks): a move made
// at once is over before the helper could help, and where the threads
// share a core with other work, the helper's start or turn on the core
// would come out of the move.
struct ThreadPool {
  // Per thread the block it is to search: nullptr while idle.
  std::atomic<SearchContext*> workSlots[kMaxThreads] = {};
  std::atomic<int32_t> idleThreads{0};
  std::atomic<int32_t> startedThreads{0};
  // Helper threads running (main thread only).
  int32_t createdThreads = 0;
  std::atomic<int32_t> smpLock{0}, startupLock{0};
  // Starts threadMain(t) on a new thread; false when it cannot be started.
  // Tests replace it.
  bool (*startThread)(int t, int threads) = startStdThread;
  std::thread helperThread;
  // Set while a search on two threads runs: the helper waits for work
  // then, and goes back to `wake` once it is cleared.
  std::atomic<bool> searchActive{false};
  // The running search on two threads has not taken the helper yet (main
  // thread only).
  bool wakePending = false;
  std::mutex wakeMutex;
  std::condition_variable wake;
  // Under wakeMutex: the helper is to end; the helper is blocked on wake.
  bool endHelper = false;
  bool helperBlocked = false;

  ThreadPool() = default;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // A program that returns from main ends the helper first.
  ~ThreadPool();
  // Tells the helper to end (it is between searches) and joins it.
  void endHelperThread();
};
extern ThreadPool threadPool;

// Search threads of this search: threadCount clamped to 1 or 2, and 1 in
// the older editions.
int activeThreads();

// The main thread's sixteen blocks (slots 1 to 16 of contextTable), the
// main thread counted in once; engine start-up calls it, think makes sure.
void initSplitBlocks();

// Before a search: the search takes the helper thread now or, with
// kLater, at wakeSearchThreads; taking it makes it when there is none yet
// (when it cannot be started the search runs on one thread).  After the
// search: tells the helper the search is over, without waiting for it.
enum class HelperWake { kNow, kLater };
void startSearchThreads(SearchContext* mainCtx, HelperWake wake);
void wakeSearchThreads();
void stopSearchThreads(SearchContext* mainCtx);
// Between searches: ends the helper thread (joined before its blocks are
// freed).  Tests use it to start from a pool without one.
void endSearchThreads();
// True while the helper thread is blocked between searches.
bool helperThreadBlocked();
// The helper thread t: blocked between searches, in threadWait during them.
void threadMain(int t, int threads);

// The idle loop of thread t; with a waitBlock it returns once every child
// of that block has finished, without one once the search is over.
int threadWait(int t, SearchContext* waitBlock);
// Shares the node of `block` (its split fields filled in) with an idle
// thread; 1 when the node was split and all its moves are searched (the
// value is in mergedValue), 0 when no idle thread or free block was found.
int splitNode(SearchContext* block);
int searchSplitPoint(SearchContext* block, int alpha, int beta, int value, int side, int depth, int ply);
struct NodeState;
// The next move of a split block's node, taken from its parent's selector
// under the parent's lock (0: none left).
Move takeSplitPointMove(SearchContext* block, NodeState& node);
// A split block's move failed high: the line to the refuting move tells
// the split node which move cut off, and the sibling blocks stop.
void failHighAtSplitPoint(SearchContext* block, int ply);
void stopBlock(SearchContext* block);
// A free block of thread t (else of any thread) holding a copy of the
// parent's node, or nullptr.
SearchContext* takeHelperContext(SearchContext* parent, int t);
void mergeHelperContext(SearchContext* parent, SearchContext* child, int value);
