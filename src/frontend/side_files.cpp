// The side files: "pos.lrn", the score dump in "tolvane.log", and the
// listings "weight.txt", "newlines.txt" and "game.lis".
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "board/edition.h"
#include "board/movetext.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/texts.h"
#include "platform/files.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// The side files whose failed append was already said.  It stays with the
// writer: a notice is once a run, not once a game or a setting.
std::set<std::string> failedAppends;

}  // namespace

// True only when the text went into the file. A file that does not open fails silently, so a
// caller that depends on it must test the result, as writeScoreDump does.
bool appendSideFile(const char* name, const std::string& text) {
  std::string error;
  switch (platform::appendToFile(name, text, error)) {
    case platform::AppendStatus::Appended: return true;
    case platform::AppendStatus::NotOpened: return false;
    case platform::AppendStatus::Failed: break;
  }
  // `second` is true only for a name not yet in the set: a repeated failure on "pos.lrn" is
  // silent, while a first one on "tolvane.log" still gets its notice.
  if (failedAppends.insert(name).second) {
    const std::string message =
        std::string("cannot append to ") + name + " (" + error + "); further failures of this file are not reported";
    engineMessage(message.c_str());
  }
  return false;
}

// Replaces the whole content, where appendSideFile adds to the end. Each failure is said, as
// failedAppends is not consulted here.
bool rewriteSideFile(const char* name, const std::string& text) {
  std::string error;
  if (platform::replaceFile(name, text, error)) return true;
  engineMessage((std::string("cannot write ") + name + " (" + error + "); the file is left as it was").c_str());
  return false;
}

// No line end is added, so the format must carry its own. The append's result is dropped: a log
// that cannot be written does not stop the caller.
void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formattedText(format, args);
  va_end(args);
  appendSideFile("tolvane.log", text);
}

void appendPositionLearning(SearchContext* ctx, int side) {
  if (!isReferenceEdition()) return;  // the older builds do not learn positions
  uint64_t key = ctx->pos.hashKey;
  // Both words stay 0 when depthPreferredEntry gives null, so a line is written even for a
  // position without an entry.
  HashEntry e{0, 0};
  if (HashEntry* slot = depthPreferredEntry(side, key)) e = readHashEntry(*slot);
  // The key is cut to its low 32 bits and written signed: one ending in hexadecimal FFFFFFFF
  // appears as -1. Code that reads the line back has to allow for that.
  appendSideFile("pos.lrn", formattedText("%d %d %" PRId64 " %" PRId64 "\n", side,
                                      static_cast<int32_t>(static_cast<uint32_t>(key)),
                                      static_cast<int64_t>(e.word0), static_cast<int64_t>(e.word1)));
}

// Evaluates the position once, without a search, and logs the terms. The empty append tests the
// log before any game state is changed.
void writeScoreDump(SearchContext* ctx, int side) {
  // A log that does not open: no dump, and no evaluation either.
  if (!appendSideFile("tolvane.log", "")) return;
  // A refusal returns before game.engineSide is set, so the engine keeps the side it had.
  if (!handMoveTo(ctx, side)) {
    keepsTheMoveMessage(side == kWhite ? "score" : "xscore");
    return;
  }
  game.engineSide = side;
  setUpSearchRoot(ctx);
  takeRootSnapshot(ctx->pos);
  int score = evaluate(ctx, 1, side, -kFullWindow, kFullWindow);
  std::string text;
  const int32_t* t = ctx->evalTerms;
  if (edition == Edition::Tolvane6) {
    // Version 6.0 keeps no development slot: DEV shows 0.
    text += formattedText("EVAL : MAT:%d  DEV:%d PAWN:%d PP:%d RACE:%d TOT:%d\n", ctx->pos.material, 0, ctx->pawnScore,
                 t[kTermBlackPassers], t[kTermPasserEndings], score);
    // Each label names its slot, so rows can be reordered or share a slot; the loop takes its
    // count from the array.
    static const struct {
      const char* label;
      int slot;
    } six[] = {{"PAWN", kTermMass},
               {"PAPA", kTermPasserEndings},
               {"OUPP", kTermOutsidePassers},
               {"SAFE", kTermSafety},
               {"KING", kTermKing},
               {"TRAP", kTermTrapped},
               {"WKNI", kTermWhiteKnights},
               {"BKNI", kTermBlackKnights},
               {"NBON", kTermBlackKnights},
               {"WBIS", kTermWhiteBishops},
               {"BBIS", kTermBishops},
               {"WROO", kTermWhiteRooks},
               {"BROO", kTermRooks},
               {"WQUE", kTermWhiteQueens},
               {"BQUE", kTermQueens},
               {"ATTA", kTermMaterialConfiguration},
               {"XCHA", kTermQueenPlacement}};
    // The last row ends in two newlines, which leaves a blank line before the next text in the
    // log.
    for (size_t i = 0; i < sizeof six / sizeof six[0]; ++i)
      text += formattedText(i + 1 < sizeof six / sizeof six[0] ? "%s: %d\n" : "%s: %d\n\n", six[i].label, t[six[i].slot]);
  } else {
    text += formattedText("EVAL : MAT:%d TOT:%d\n", ctx->pos.material, score);
    // Here the index is the slot number, so the labels must stand in slot order. One too many does
    // not compile; one too few leaves a null pointer for "%s".
    static const char* const labels[kEvalTermSlots - 1] = {
        "MATE", "MASS", "WPAW", "BPAW", "PAPA", "OUPP", "WOLA", "BOLA", "WATT", "ATTA", "SAFE", "SAF2",
        "PINN", "KING", "TRAP", "WKNI", "BKNI", "WBIS", "BBIS", "WROO", "BROO", "WQUE", "BQUE", "ATTA", "XCHA"};
    for (int i = 0; i < kEvalTermSlots - 1; ++i)
      text += formattedText(i + 1 < kEvalTermSlots - 1 ? "%s: %d\n" : "%s: %d\n\n", labels[i], t[i]);
    text += formattedText("TOT : %d\n\n", t[kTermTotal]);
  }
  appendSideFile("tolvane.log", text);
}

std::string gameMovesText() {
  std::string text;
  for (const PlayedStep* step : recordedHalfMoves())
    text += std::string(step ? formatCoordinateMove(step->move) : "-") + "1";
  return text;
}

void writeGameListing() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string text = "[Event X]\n[Site X]\n";
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024.01.
  text += formattedText("[Date \"%4d.%02d.%02d\"]\n", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  text += "[Round X]\n[White X]\n[Black X]\n[Result X]\n";
  std::string buffer;
  // Numbered from the move number of the game's first position.
  const std::vector<const PlayedStep*> halfMoves = recordedHalfMoves();
  for (size_t i = 0; i < halfMoves.size(); ++i) {
    // Two half-moves share a number, written before the first of them: with a start number of 12,
    // index 4 gives "14. ".
    if (i % 2 == 0) buffer += std::to_string(game.history.start.moveNumber + static_cast<int>(i / 2)) + ". ";
    buffer += halfMoves[i] ? halfMoves[i]->san : "-";
    buffer += ' ';
    // The length is tested after a move is added, so no move is split, but a line can pass 60
    // characters: 58 and "Nf3 " make 62.
    if (buffer.size() >= 60) {
      text += buffer + "\n";
      buffer.clear();
    }
  }
  if (!buffer.empty()) text += buffer + "\n";
  rewriteSideFile("game.lis", text);
}
