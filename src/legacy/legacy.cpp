#include "legacy/legacy.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/search.h"

namespace {

const char* const kLineKeys = "OPBKS.KEY";
const char* const kLineNames = "OPBKS.NAM";
// A name line is read in pieces of at most this many characters, its line
// end included.
constexpr int kNameRead = 79;
// The most half-moves "lastpos" replays.
constexpr int kMaxSavedHalfMoves = 999;

// The name of line n (1 = the first line; 0 reads one line too), without
// its line end; false when the file ends before it.
bool readNameLine(std::FILE* f, int n, char* name) {
  const int reads = n > 0 ? n : 1;
  for (int i = 0; i < reads; ++i)
    if (!std::fgets(name, kNameRead + 1, f)) return false;
  const size_t length = std::strlen(name);
  if (length > 0) name[length - 1] = 0;  // the last character read, as a line end
  return true;
}

void writeSettings() {
  std::FILE* f = std::fopen("tolvane.res", "w");
  if (!f) return;
  const OldestSettings& s = settings.oldestSettings;
  std::fprintf(f, "LANGUAGE %d\n", s.language);
  std::fprintf(f, "INCREMENT %d\n", s.increment);
  std::fprintf(f, "OPTIME %d\n", s.operatorTime);
  std::fprintf(f, "FISCHER %d\n", s.fischer);
  std::fprintf(f, "BRONSTEIN %d\n", s.bronstein);
  std::fprintf(f, "LEARNING %d\n", game.learningEnabled);
  std::fprintf(f, "SOUND %d\n", s.sound);
  std::fprintf(f, "TB %s\n", settings.tablebasePath);
  std::fprintf(f, "HASH %d\n", settings.hashSetting);
  std::fprintf(f, "REVERSE %d\n", s.reverse);
  std::fprintf(f, "PBRAIN %d\n", s.pbrain);
  std::fprintf(f, "TBCACHE %" PRId64 "\n", s.tablebaseCache);
  std::fclose(f);
}

// Replays the game record from the start position into "lastpos", one
// line per half-move, until a slot that holds no move it can play.
void writeGameMoves(std::FILE* f) {
  SearchContext* ctx = &mainContext();
  const int rememberedSide = boardState.sideToMove;
  // The record ends at its last half-move played: a slot beyond it may
  // hold the reply the engine pondered on.
  int slots = std::min({game.gameRecordIndex + 1, gameRecordCapacity(), kMaxSavedHalfMoves});
  boardState.sideToMove = kWhite;
  game.moveNumber = 1;
  game.gameRecordIndex = -1;
  auto text = [](int slot) {
    const char* t = game.gameRecordSan[slot];
    while (*t == ' ') ++t;
    return t;
  };
  for (int i = 0; i < slots; ++i) {
    const char* move = text(i);
    const size_t length = std::strlen(move);
    if (i == 0 && length == 1 && slots > 1) {
      // The placeholder of a game that began with Black to move.
      const size_t next = std::strlen(text(1));
      if (next > 1 || (next == 1 && rememberedSide == kBlack)) {
        std::fprintf(f, "%10s\n", game.gameRecordSan[i]);
        boardState.sideToMove = kBlack;
        ++game.gameRecordIndex;
        continue;
      }
    }
    if (length < 2) break;
    const Move m = parseSanMove(ctx, move, 0, boardState.sideToMove, false);
    if (!m || m == kPromotionLetterMissing) break;
    std::fprintf(f, "%10s\n", game.gameRecordSan[i]);
    playGameMove(ctx, m, boardState.sideToMove);
    boardState.sideToMove ^= 1;
    if (boardState.sideToMove == kWhite) ++game.moveNumber;
    ++game.gameRecordIndex;
  }
  boardState.sideToMove = rememberedSide;
}

void writeClockState(std::FILE* f) {
  const int average = game.periodMoves[0] > 0 ? game.periodTime[0] / game.periodMoves[0] : 0;
  const int32_t lines[14] = {game.periodMoves[0],
                             game.periodTime[0],
                             average,
                             game.ownTime,
                             game.opponentTime,
                             game.movesToGo == 0 ? 1 : game.movesToGo,
                             game.periodMoves[1],
                             game.periodTime[1],
                             game.increment,
                             game.periodTime[2],
                             0,
                             settings.oldestSettings.operatorTime,
                             0,
                             searchRecord.targetTime};
  for (int32_t v : lines) std::fprintf(f, "%d\n", v);
}

void writeLastPosition() {
  std::FILE* f = std::fopen("lastpos", "w");
  if (!f) return;
  SearchContext* ctx = &mainContext();
  setStartPosition(ctx->plyState[0]);
  for (int s = 0; s < 64; ++s) std::fprintf(f, "%d\n", ctx->pos.board[s]);
  writeGameMoves(f);
  writeClockState(f);
  std::fclose(f);
}

// After each game move: the opening line reached, and the prompt.
void announceLineAndPrompt() {
  announceBookLine();
  printMovePrompt();
}

}  // namespace

void announceBookLine() {
  uint32_t key;
  bookPositionKey(&key);
  if (useBookFile(kLineKeys)) {
    if (std::FILE* names = std::fopen(kLineNames, "r")) {
      int index;
      findBookRecords(key, book.bookMoves, &index);
      if (book.bookMoveCount == 1) {
        const int n = book.bookMoves[1].from + 256 * book.bookMoves[1].to;
        char name[kNameRead + 1];
        if (readNameLine(names, n, name) && !game.nodebugMode) {
          frontPrintf("%s\n", name);
        }
      }
      std::fclose(names);
    }
  }
  reopenMainBook();
}

void saveSession() {
  writeSettings();
  if (game.learningEnabled) {
    foldRunLearning();
    saveBookLearning();
  }
  writeLastPosition();
}

void printMovePrompt() {
  if (game.xboardMode || game.nodebugMode) return;
  frontPrintf(boardState.sideToMove == kWhite ? "WHITE to move : " : "BLACK to move : ");
}

void installLegacyExtras() {
  game.legacyAfterGameMove = announceLineAndPrompt;
  game.legacySaveOnQuit = saveSession;
}
