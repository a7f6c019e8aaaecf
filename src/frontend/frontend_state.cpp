#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "frontend/output.h"
#include "search/hash.h"
#include "search/movepick.h"

GameState game;

namespace {
// The book moves that "bk" and the analysis show, in the dialect's form.
void printBookMoves(const char* list) {
  if (game.xboardMode)
    protocolPrintf(settings.icsMode ? "whisper Book : %s\n" : "0 0 0 0 Book : %s\n", list);
  else
    protocolPrintf("Book: %s\n", list);
}
}  // namespace

void installFrontEndState() {
  searchInputs.game = &game;
  searchInputs.settings = &settings;
  bookInputs.bookPath = settings.bookPath;
  bookInputs.uciMode = &game.uciMode;
  bookInputs.nodebugMode = &game.nodebugMode;
  bookInputs.learningEnabled = &game.learningEnabled;
  bookInputs.finalScore = &game.finalScore;
  bookInputs.message = engineMessage;
  bookInputs.showMoves = printBookMoves;
}

int gameRecordCapacity() { return edition == Edition::Tolvane4 ? 500 : kGameRecordSlots; }

void clearGameRecord() {
  for (int i = 0; i < kGameRecordSlots; ++i) std::strcpy(game.gameRecordSan[i], "-");
}

void recordMove(SearchContext* ctx, int slot, Move move, int ply, int side) {
  if (slot < 0 || slot >= gameRecordCapacity()) return;
  std::snprintf(game.gameRecordSan[slot], sizeof game.gameRecordSan[slot], "%10s", formatSanMove(ctx, move, ply, side));
  std::snprintf(game.gameRecordCoord[slot], sizeof game.gameRecordCoord[slot], "%s", formatCoordinateMove(move));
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

void engineMessage(const char* text) {
  if (game.uciMode)
    frontPrintf("info string %s\n", text);
  else if (game.xboardMode)
    frontPrintf("# %s\n", text);  // WinBoard ignores comment lines
  else
    frontPrintf("%s\n", text);
}

void clearSearchMemory(SearchContext* ctx, HashClearing hash) {
  ctx->pvArray[1].length = ctx->pvArray[1].endKind = kPvEndLeaf;
  ctx->pvArray[2].length = ctx->pvArray[2].endKind = kPvEndLeaf;
  if (hash == HashClearing::kWhenUsed) clearUsedHash();
  clearKillersAndHistory(ctx);
  for (int p = 0; p < 64; ++p) ctx->hashMove[p] = 0;
}
