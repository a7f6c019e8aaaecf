#include "frontend/settings.h"
#include "frontend/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/edition.h"
#include "eval/eval.h"

int icsMode = 0;
int drawOfferCount = 6;
int drawOfferMinMove = 50;
int resignThreshold = 7;
int resignCount = 6;
int hashSetting = 16;
int64_t tablebaseCacheBytes = 2097152;
char bookPath[kBookPathSize] = ".\\";
char tablebasePath[kTablebasePathSize] = "C:\\";
OldestSettings oldestSettings;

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
  copyBounded(bookPath, kBookPathSize, ".\\");
  drawOfferCount = 6;
  drawOfferMinMove = 50;
  drawScore = -31;
  evaluationState.drawOfferWindow = 50;
  resignThreshold = 7;
  resignCount = 6;
  learningEnabled = 1;
  copyBounded(tablebasePath, kTablebasePathSize, "C:\\");
  hashSetting = 16;
  evaluationState.materialWeight = 18;
  tablebaseCacheBytes = 2097152;
}

void applySettingsLine(const char* raw) {
  // Windows files end their lines with CR LF.
  char line[128];
  copyBounded(line, sizeof line, raw);
  size_t n = std::strcspn(line, "\r\n");
  line[n] = 0;
  auto is = [&](const char* key, size_t compared) { return std::strncmp(line, key, compared) == 0; };
  if (is("BOOKPATH", 8)) {
    copyBounded(bookPath, kBookPathSize, valueAt(line, 9));
  } else if (is("DRAW", 4)) {
    int count, minMove;
    if (std::sscanf(valueAt(line, 5), "%9d %9d", &count, &minMove) == 2) {
      drawOfferCount = count;
      drawOfferMinMove = minMove;
    }
  } else if (is("CONTEMPT", 8)) {
    drawScore = parseInteger(valueAt(line, 9), kMinContempt, kMaxContempt) * 10 - 31;
    evaluationState.drawOfferWindow = drawScore + 50;
  } else if (is("RESIGN", 6)) {
    int threshold, count;
    if (std::sscanf(valueAt(line, 7), "%6d %6d", &threshold, &count) == 2) {
      resignThreshold = threshold;
      resignCount = count;
    }
  } else if (is("LEARNING", 8)) {
    learningEnabled = readInt(valueAt(line, 9));
  } else if (is("HASH", 4)) {
    hashSetting = readInt(valueAt(line, 5));
  } else if (is("TBCACH", 6)) {
    tablebaseCacheBytes = static_cast<int64_t>(readInt(valueAt(line, 7))) * 1048576;
  } else if (edition == Edition::Tolvane6 && is("STYLE", 5)) {
    evaluationState.materialWeight = readInt(valueAt(line, 6));
  } else if (is("TB", 2)) {
    copyBounded(tablebasePath, kTablebasePathSize, valueAt(line, 3));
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
