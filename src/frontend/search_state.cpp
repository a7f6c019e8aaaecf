#include "frontend/search_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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
int32_t clockStarted = 0;
int32_t lastMoveScore = 0;
int32_t finalScore = 0;
int64_t clockStart = 0, searchStart = 0, searchEnd = 0;
int64_t (*clockTenths)() = platform::tickTenths;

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

namespace {
void writeToStandardOutput(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}
}  // namespace

void (*protocolWrite)(const char* text) = writeToStandardOutput;

void protocolPrintf(const char* format, ...) {
  static char text[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  protocolWrite(text);
}

const char* scoreText(int score) {
  static char text[16];
  int magnitude = std::abs(score);
  int draw = std::abs(drawScore.load(std::memory_order_relaxed));
  if (uciMode.load(std::memory_order_relaxed)) {
    if (magnitude == draw)
      std::snprintf(text, sizeof text, "cp 0");
    else if (magnitude < 65136)
      std::snprintf(text, sizeof text, "cp %d", score / 10);
    else if (magnitude <= 65536)
      std::snprintf(text, sizeof text, score > 0 ? "mate %.2d" : "mate -%.2d", (65536 - magnitude) / 2);
    else
      std::snprintf(text, sizeof text, score >= 0 ? " +" : " -");
    return text;
  }
  if (magnitude < 65136)
    std::snprintf(text, sizeof text, "%6.2f", static_cast<double>(score / 10) / 100.0);
  else if (magnitude == draw)
    std::snprintf(text, sizeof text, "0.00");
  else if (magnitude > 65536)
    std::snprintf(text, sizeof text, score >= 0 ? " +" : " -");
  else if (score == 65534)
    std::snprintf(text, sizeof text, "  Mate");
  else if (score == -65535)
    std::snprintf(text, sizeof text, " -Mate");
  else
    std::snprintf(text, sizeof text, score > 0 ? "   M%.2d" : "  -M%.2d", (65536 - magnitude) / 2);
  return text;
}

const char* clockText(int64_t tenths) {
  static char text[16];
  int64_t seconds = tenths > 0 ? tenths / 10 : 0;
  std::snprintf(text, sizeof text, "%3u:%02u", static_cast<unsigned>(seconds / 60),
                static_cast<unsigned>(seconds % 60));
  return text;
}
