#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/edition.h"
#include "board/movetext.h"
#include "frontend/frontend.h"
#include "frontend/output.h"
#include "search/hash.h"

int ponderAllowed = 1;
int forceMode = 0;
int gameOver = 0;
int analysisRestart = 0;
int logEnabled = 0;
int epdKitReady = 0;
int printerOn = 0;

int32_t periodTime[3] = {1800, 0, 0};
int32_t opponentTime = 1800;
int32_t moveOverhead = 0;
int64_t waitStart = 0, lineTime = 0;

int32_t gameRecordIndex = -1;
char gameRecordCoord[kGameRecordSlots][kGameRecordCoordSize];
Move inputMove = 0;
char hintText[64] = "";
int32_t firstTurn = 1;
int32_t resignStreak = 0, drawOfferStreak = 0;
int32_t positionEdited = 0;
Position editedPosition;
PlyState editedPlyState;
int32_t editedSideToMove = kWhite;

void (*legacySaveOnQuit)() = nullptr;
void (*legacyAfterGameMove)() = nullptr;

int gameRecordCapacity() { return edition == Edition::Tolvane4 ? 500 : kGameRecordSlots; }

void clearGameRecord() {
  for (int i = 0; i < kGameRecordSlots; ++i) std::strcpy(gameRecordSan[i], "-");
}

void recordMove(SearchContext* ctx, int slot, Move move, int ply, int side) {
  if (slot < 0 || slot >= gameRecordCapacity()) return;
  std::snprintf(gameRecordSan[slot], sizeof gameRecordSan[slot], "%10s", formatSanMove(ctx, move, ply, side));
  std::snprintf(gameRecordCoord[slot], sizeof gameRecordCoord[slot], "%s", formatCoordinateMove(move));
}

namespace {
void vprint(const char* format, va_list args) { formatAndWrite(format, args); }
}  // namespace

void frontPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void consolePrintf(const char* format, ...) {
  if (uciMode || nodebugMode) return;
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void engineMessage(const char* text) {
  if (uciMode)
    frontPrintf("info string %s\n", text);
  else if (xboardMode)
    frontPrintf("# %s\n", text);  // WinBoard ignores comment lines
  else
    frontPrintf("%s\n", text);
}

void logLine(const char* format, ...) {
  std::FILE* f = std::fopen("tolvane.log", "a");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fclose(f);
}

void clearSearchMemory(SearchContext* ctx) {
  ctx->pvArray[1].length = ctx->pvArray[1].endKind = kPvEndLeaf;
  ctx->pvArray[2].length = ctx->pvArray[2].endKind = kPvEndLeaf;
  clearHash();
  for (int i = 0; i < 4096; ++i) ctx->historyWhite[i] = ctx->historyBlack[i] = 0;
  for (int p = 0; p < 64; ++p) {
    ctx->hashMove[p] = ctx->killer1[p] = ctx->killer2[p] = 0;
    ctx->killerCount1[p] = ctx->killerCount2[p] = 0;
  }
}
