/*
 * Holds the variables shared between the front end and the search, with the values they have
 * before any command, and four functions that forward to the hooks in searchInput. A hook that is
 * not set makes its function return 0 or do nothing, so callers need no null test.
 */
#include "frontend/search_state.h"

#include "platform/platform.h"

std::atomic<int32_t> uciMode{1};
int32_t xboardMode = 0;
int32_t nodebugMode = 0;
int32_t thinking = 0;
int32_t pondering = 0;
int32_t analyzing = 0;
int32_t ponderHit = 0;
int32_t learningEnabled = 1;
int32_t showRefutations = 0;
int32_t moveNumber = 1;
int32_t infiniteSearch = 0;

int32_t periodMoves[3] = {60, 0, 0};
int32_t currentPeriod = 0;
int32_t movesToGo = 60;
int32_t ownTime = 1800;
int32_t increment = 0;
int32_t fixedMoveTime = 0;
int32_t depthLimit = 0;
// The same 1800 seconds as ownTime, in milliseconds. The two starting values must be changed
// together, because the setters that keep them in step are not used here.
int64_t ownTimeMillis = 1800000;
int64_t incrementMillis = 0;
int64_t fixedMoveTimeMillis = 0;
int32_t clockStarted = 0;
int32_t lastMoveScore = 0;
int32_t finalScore = 0;
int64_t clockStart = 0, searchStart = 0, searchEnd = 0;
int64_t (*clockMillis)() = platform::tickMillis;

std::atomic<int32_t> drawScore{-31};
int32_t multiPv = 1;
std::atomic<int32_t> threadCount{1};
std::atomic<int32_t> minSplitDepth{3};
int32_t pvOutputNodes = 15307;
int64_t npsEstimate = 400000;
int32_t whisperLevel = 0;
int32_t tablebaseMaxMen = 0;
int32_t lastBookMove = 1;
int32_t nullDepth = 2;

Move ponderMove = 0;
int32_t ponderFinished = 0;
PvRecord gamePv;
// Each slot holds at most 10 characters and the terminating zero.
char gameRecordSan[kGameRecordSlots][11];

SearchInputSeam searchInput = {nullptr, nullptr, nullptr, nullptr};

int inputAvailable() { return searchInput.inputAvailable ? searchInput.inputAvailable() : 0; }
int partialLineBuffered() { return searchInput.partialLineBuffered ? searchInput.partialLineBuffered() : 0; }
void pollInput() {
  if (searchInput.pollInput) searchInput.pollInput();
}
int executeCommand(SearchContext* ctx, char* line) {
  return searchInput.executeCommand ? searchInput.executeCommand(ctx, line) : 0;
}
