// What a caller does to a running search from its input poll, and what
// the search remembers between searches.
#include "board/scores.h"
#include "search/search.h"

void requestStop(StopRequest request) {
  switch (request) {
    case StopRequest::kStop:
      searchRecord.timeStopRequest = 0;
      searchRecord.request.ponderHit = false;
      break;
    case StopRequest::kMoveNow: searchRecord.timeStopRequest = 1; break;
    case StopRequest::kAbort: break;
  }
  searchRecord.abortSearch = 1;
}

bool stopRequested() { return searchRecord.abortSearch.load() != 0; }

void ponderHit(int64_t now) {
  SearchRecord& r = searchRecord;
  r.request.mode = SearchMode::kThink;
  r.request.ponderHit = true;
  r.clockStart = now;
  // The target and the limit follow the clock the interface reported while
  // the search pondered; the time is still counted from the start of the
  // ponder search, so that no move gets more than that clock holds.
  if (r.request.allocateTimeAtPonderHit) allocateTime(kAllocateForSearch);
  // The mate the ponder search has found deep enough is as good as the
  // last search's (or no mate was known): nothing is left to search.
  if (r.iterationDepth > 4 && r.resultScore > kMateBound && r.resultScore >= r.mateScoreFound &&
      (r.mateScoreFound > 0 || r.iterationDepth >= kMate - r.resultScore - 3))
    r.abortSearch = 1;
}

void endSearchIfSettled() {
  const SearchContext* ctx = searchRecord.rootContext;
  if (ctx && searchRecord.iterationDepth > kSingleMoveDepth && rootMoveCount(ctx) == 1) searchRecord.abortSearch = 1;
}

void setSearchLimits(const SearchLimits& limits) { searchRecord.request.limits = limits; }

SearchProgress searchProgress() {
  SearchProgress progress;
  SearchContext* ctx = searchRecord.rootContext;
  progress.depth = searchRecord.iterationDepth;
  progress.rootMovesSearched = searchRecord.rootMoveIndex;
  progress.startMillis = searchRecord.searchStart;
  if (ctx) {
    progress.rootMoveCount = rootMoveCount(ctx);
    progress.currentMove = ctx->currentMove[1];
    progress.nodes = searchedNodes(ctx);
  }
  return progress;
}

void forgetEarlierSearches(unsigned what) {
  if (what & (kForgetMate | kForgetResult)) searchRecord.mateScoreFound = 0;
  if (what & kForgetResult) searchRecord.resultScore = 0;
  if (what & kForgetSearchCount) searchRecord.searchCount = 0;
  if (what & kForgetMoveChanges) searchRecord.bestMoveChanges = 0;
}
