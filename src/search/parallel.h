// The parallel search: a second thread shares the moves of a node once its
// first move has been searched, each thread working in a split block (a
// SearchContext of its own that copies the node).  Blocks are taken and
// merged under the global lock, then the parent block's lock, then the
// child block's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "board/context.h"

constexpr int kMaxThreads = 2;
constexpr int kBlocksPerThread = 16;

// A work slot's mark that ends its thread.
extern SearchContext* const kEndMark;

// Starts threadMain(t) on the pool's helper thread; false when the system
// cannot start one.
bool startStdThread(int t, int threads);

// The search threads and what they share: one instance, threadPool.
struct ThreadPool {
  // Per thread the block it is to search: nullptr while idle, kEndMark to
  // end the thread.
  std::atomic<SearchContext*> workSlots[kMaxThreads] = {};
  std::atomic<int32_t> idleThreads{0};
  std::atomic<int32_t> startedThreads{0};
  int32_t createdThreads = 0;
  std::atomic<int32_t> smpLock{0}, startupLock{0}, exitLock{0};
  // Starts threadMain(t) on a new thread; false when it cannot be started.
  // Tests replace it.
  bool (*startThread)(int t, int threads) = startStdThread;
  // The second search thread while a search runs.
  std::thread helperThread;
  // The last tick at which the polling let the second thread have the
  // processor.
  int64_t lastThreadSleep = 0;
};
extern ThreadPool threadPool;

// Search threads of this search: threadCount clamped to 1 or 2, and 1 in
// the older editions.
int activeThreads();

// The main thread's sixteen blocks (slots 1 to 16 of contextTable), the
// main thread counted in once; engine start-up calls it, think makes sure.
void initSplitBlocks();

// Starts the second search thread for one search and ends it after the
// search (joined before its blocks are freed).  When the thread cannot be
// started the search runs on one thread.
void startSearchThreads(SearchContext* mainCtx);
void stopSearchThreads(SearchContext* mainCtx);
void threadMain(int t, int threads);

// The idle loop of thread t; with a waitBlock it returns once every child
// of that block has finished.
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
