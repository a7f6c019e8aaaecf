// The parallel search: a second thread shares the moves of a node once its
// first move has been searched, each thread working in a split block (a
// SearchContext of its own that copies the node).  Blocks are taken and
// merged under the global lock, then the parent block's lock, then the
// child block's lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"

constexpr int kMaxThreads = 2;
constexpr int kBlocksPerThread = 16;

// Per thread the block it is to search: nullptr while idle, kEndMark to
// end the thread.
extern std::atomic<SearchContext*> workSlots[kMaxThreads];
extern SearchContext* const kEndMark;
extern std::atomic<int32_t> idleThreads;
extern std::atomic<int32_t> startedThreads;
extern int32_t createdThreads;
extern std::atomic<int32_t> smpLock, startupLock, exitLock;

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
// Starts threadMain(t) on a new thread; false when it cannot be started.
// Tests replace it.
extern bool (*startThread)(int t, int threads);
void threadMain(int t, int threads);

// The idle loop of thread t; with a waitBlock it returns once every child
// of that block has finished.
int threadWait(int t, SearchContext* waitBlock);
// Shares the node of `block` (its split fields filled in) with an idle
// thread; 1 when the node was split and all its moves are searched (the
// value is in mergedValue), 0 when no idle thread or free block was found.
int splitNode(SearchContext* block);
int searchSplitPoint(SearchContext* block, int alpha, int beta, int value, int side, int depth, int ply);
void stopBlock(SearchContext* block);
// A free block of thread t (else of any thread) holding a copy of the
// parent's node, or nullptr.
SearchContext* takeHelperContext(SearchContext* parent, int t);
void mergeHelperContext(SearchContext* parent, SearchContext* child, int value);
