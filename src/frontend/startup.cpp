// Program entry and start-up: the dialect from the arguments, the tables,
// the settings and their file, the hash tables, the tablebases, the books
// and the learning table; then the arguments as command lines and the
// game loop.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "board/edition.h"
#include "book/book.h"
#include "epd/epdglue.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/search_report.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/parallel.h"
#include "search/search.h"

namespace {

int hookInputAvailable() { return readerInputAvailable(); }
int hookPartialLine() { return readerHasPartialLine() ? 1 : 0; }

// The oldest build's settings file: its HASH value is the table exponent
// (0: the default size) and its TBCACHE value the cache size in bytes, as
// it writes them back.
void readOldestSettingsFile(int& exponent) {
  exponent = 0;
  settings.oldestSettings.fileLines.clear();
  std::string text;
  if (!readSettingsText(text)) return;
  struct Key {
    const char* name;
    int32_t* value;
  };
  OldestSettings& s = settings.oldestSettings;
  const Key keys[] = {{"LANGUAGE", &s.language}, {"INCREMENT", &s.increment}, {"OPTIME", &s.operatorTime},
                      {"FISCHER", &s.fischer},   {"BRONSTEIN", &s.bronstein}, {"SOUND", &s.sound},
                      {"REVERSE", &s.reverse},   {"PBRAIN", &s.pbrain},       {"LEARNING", &game.learningEnabled}};
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    s.fileLines.push_back(text.substr(at, end - at));
    at = end + 1;
    std::string key, valueText;
    if (!splitOldestSettingsLine(s.fileLines.back(), key, valueText)) continue;
    const char* value = valueText.c_str();
    if (key == "HASH") exponent = settingInRange("HASH", value, 0, kMaxHashExponent);
    else if (key == "TBCACHE")
      settings.tablebaseCacheBytes = s.tablebaseCache = settingInRange("TBCACHE", value, 0, INT32_MAX);
    else if (key == "TB") copyBounded(settings.tablebasePath, kTablebasePathSize, value);
    for (const Key& k : keys)
      if (key == k.name) *k.value = settingInRange(k.name, value, -kNumberLimit, kNumberLimit);
  }
}

void runComposed(const char* format, int n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  runCommand(text);
}

}  // namespace

void engineInit() {
  installFrontEndState();
  SearchContext* ctx = ensureMainContext();
  installEpdEngine();
  initSplitBlocks();
  // Local time of day, for the warm-up of the random generator below.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  initBoardTables();
  setStartPosition(ctx->plyState[0]);
  startGameHistory(ctx);
  // Book choices differ from minute to minute; the Zobrist keys were drawn
  // before and stay the same on every run.
  int m = (local.tm_yday * 24 + local.tm_hour) * 60 + local.tm_min;
  for (int i = 0; i < m % 32; ++i) drawRandom();
  boardState.positionSnapshot = ctx->pos;
  ctx->moveListStart[0] = 0;
  setDefaultSettings();
  settings.tablebaseMaxMen = 0;

  searchInputs.input.inputAvailable = hookInputAvailable;
  searchInputs.input.partialLineBuffered = hookPartialLine;
  searchInputs.input.pollInput = pollInputLines;
  installSearchReporter(&protocolReporter());

  int n = 16;
  if (edition == Edition::Tolvane4) {
    int exponent;
    readOldestSettingsFile(exponent);
    EPDGlueInit();
    if (exponent > 0) {
      settings.hashSetting = exponent;
      runComposed("hash=%d", exponent);
      runComposed("hashe=%d", exponent < 16 ? exponent : 16);
    } else {
      runCommand("hashe=14");
      runCommand("hash=14");
    }
  } else {
    if (!game.uciMode) {
      readSettingsFile();
      n = hashExponentForMegabytes(settings.hashSetting);
    }
    // Started in UCI too: an "xboard" line leaves UCI, and the EPD commands
    // that can run from then on use the kit.
    EPDGlueInit();
    settings.hashSetting = n;
    runComposed("hash=%d", n);
    runComposed("hashe=%d", n < 17 ? n : 17);
  }
  if (!game.uciMode) setUpTablebases();
  openBookFiles();
  game.clockStarted = 0;
  // Always loaded, so that switching learning on later never writes a file
  // of this session's entries only.
  loadBookLearning();
}

void engineMain(int argc, char** argv) {
  platform::markMainThread();
  platform::ignoreBrokenPipe();
  // An interface that ends the engine with SIGTERM (xboard sends it right
  // after "quit") ends its input: the engine quits as at the end of input,
  // its files written.
  platform::endInputOnTerminate();
  inputState.overlongLineNotice = [] {
    char text[96];
    std::snprintf(text, sizeof text, "input line longer than %d bytes: ignored", kInputBufferSize - 1);
    engineMessage(text);
  };
  game.uciMode = edition == Edition::Tolvane4 ? 0 : 1;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "xvorn") || !std::strcmp(argv[i], "xboard") || !std::strcmp(argv[i], "bf"))
      game.uciMode = 0;
  SearchContext* ctx = ensureMainContext();
  game.lastMoveScore = 0;
  ctx->inUse = 1;
  engineInit();
  for (int i = 1; i < argc; ++i) {
    // The oldest build's flag is "debug"; there "nodebug" is a command
    // line like any other.
    if (!std::strcmp(argv[i], edition == Edition::Tolvane4 ? "debug" : "nodebug")) {
      game.nodebugMode = 1;
    } else if (!std::strcmp(argv[i], "log")) {
      game.logEnabled = 1;
    } else {
      std::snprintf(inputState.inputLine, kInputLineSize, "%s", argv[i]);
      executeCommandLine(ctx, inputState.inputLine);
      boardState.positionSnapshot = ctx->pos;
    }
  }
  game.ponderMove = 0;
  forgetEarlierSearches(kForgetMate | kForgetMoveChanges);
  game.clockStarted = 0;
  ctx->positionLineLength = 0;
  hashTables.hashUsedSlots = 0;
  if (game.xboardMode || game.uciMode) platform::ignoreInterrupt();
  runGameLoop();
}
