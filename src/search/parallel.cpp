// One search thread: no idle helper, so no node is ever split.
#include "search/parallel.h"

std::atomic<int32_t> idleThreads{0};

int splitNode(SearchContext*) { return 0; }

void startSearchThreads(SearchContext*) {}
void stopSearchThreads(SearchContext*) {}
