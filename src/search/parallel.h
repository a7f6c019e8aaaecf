// The parallel search: a second thread shares the moves of a node once its
// first move has been searched, each thread in a split block of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"

// Threads waiting for work (the main thread counts itself while it waits
// at a split node).
extern std::atomic<int32_t> idleThreads;

// Shares the node of `block` (its split fields filled in) with an idle
// thread; 1 when the node was split and all its moves are searched (the
// value is in mergedValue), 0 when no idle thread or free block was found.
int splitNode(SearchContext* block);

// Starts the second search thread for one search (threadCount 2, the
// reference edition) and ends it after the search.
void startSearchThreads(SearchContext* mainCtx);
void stopSearchThreads(SearchContext* mainCtx);
