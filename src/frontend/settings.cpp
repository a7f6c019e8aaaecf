#include "frontend/settings.h"
#include "frontend/command_line.h"
#include "frontend/game_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/edition.h"
#include "eval/eval.h"

Settings settings;

namespace {

// The value of a key: the text after one separator character, or nothing
// when the line ends at the key.
const char* valueAt(const char* line, size_t offset) { return std::strlen(line) >= offset ? line + offset : ""; }

int readInt(const char* text) { return parseInteger(text); }

}  // namespace

void copyBounded(char* to, size_t size, const char* from) {
  size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

int hashExponentForMegabytes(int mb) {
  if (mb <= 4) return 14;
  if (mb <= 15) return 15;
  if (mb <= 19) return 16;
  if (mb <= 31) return 17;
  if (mb <= 55) return 18;
  if (mb <= 103) return 19;
  if (mb <= 199) return 20;
  if (mb <= 399) return 21;
  if (mb <= 799) return 22;
  if (mb <= 1599) return 23;
  return 24;
}

const char* settingsFileName() {
  switch (edition) {
    case Edition::Tolvane6: return "tolvane60wb.res";
    case Edition::Tolvane4: return "tolvane.res";
    default: return "deeptolvane7wb.res";
  }
}

void setDefaultSettings() {
  copyBounded(settings.bookPath, kBookPathSize, ".\\");
  settings.drawOfferCount = 6;
  settings.drawOfferMinMove = 50;
  settings.drawScore = -31;
  evaluationState.drawOfferWindow = 50;
  settings.resignThreshold = 7;
  settings.resignCount = 6;
  game.learningEnabled = 1;
  copyBounded(settings.tablebasePath, kTablebasePathSize, "C:\\");
  settings.hashSetting = 16;
  evaluationState.materialWeight = 18;
  settings.tablebaseCacheBytes = 2097152;
}

void applySettingsLine(const char* raw) {
  // Windows files end their lines with CR LF.
  char line[128];
  copyBounded(line, sizeof line, raw);
  size_t n = std::strcspn(line, "\r\n");
  line[n] = 0;
  auto is = [&](const char* key, size_t compared) { return std::strncmp(line, key, compared) == 0; };
  if (is("BOOKPATH", 8)) {
    copyBounded(settings.bookPath, kBookPathSize, valueAt(line, 9));
  } else if (is("DRAW", 4)) {
    int count, minMove;
    if (std::sscanf(valueAt(line, 5), "%9d %9d", &count, &minMove) == 2) {
      settings.drawOfferCount = count;
      settings.drawOfferMinMove = minMove;
    }
  } else if (is("CONTEMPT", 8)) {
    settings.drawScore = parseInteger(valueAt(line, 9), kMinContempt, kMaxContempt) * 10 - 31;
    evaluationState.drawOfferWindow = settings.drawScore + 50;
  } else if (is("RESIGN", 6)) {
    int threshold, count;
    if (std::sscanf(valueAt(line, 7), "%6d %6d", &threshold, &count) == 2) {
      settings.resignThreshold = threshold;
      settings.resignCount = count;
    }
  } else if (is("LEARNING", 8)) {
    game.learningEnabled = readInt(valueAt(line, 9));
  } else if (is("HASH", 4)) {
    settings.hashSetting = readInt(valueAt(line, 5));
  } else if (is("TBCACH", 6)) {
    settings.tablebaseCacheBytes = static_cast<int64_t>(readInt(valueAt(line, 7))) * 1048576;
  } else if (edition == Edition::Tolvane6 && is("STYLE", 5)) {
    evaluationState.materialWeight = readInt(valueAt(line, 6));
  } else if (is("TB", 2)) {
    copyBounded(settings.tablebasePath, kTablebasePathSize, valueAt(line, 3));
  }
}

void readSettingsFile() {
  std::FILE* f = std::fopen(settingsFileName(), "r");
  if (!f) return;
  // Each read takes at most 99 characters: a longer line is read in
  // pieces, each tested as a line of its own.
  char piece[100];
  while (std::fgets(piece, sizeof piece, f)) applySettingsLine(piece);
  std::fclose(f);
}
