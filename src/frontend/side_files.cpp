// The side files: "pos.lrn", the score dump in "tolvane.log", and the
// listings "weight.txt", "newlines.txt" and "game.lis".
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <string>

#include "board/edition.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/hash.h"
#include "search/search.h"

void appendPositionLearning(SearchContext* ctx, int side) {
  if (!isReferenceEdition()) return;  // the older builds do not learn positions
  std::FILE* f = std::fopen("pos.lrn", "a");
  if (!f) return;
  uint64_t key = ctx->pos.hashKey;
  HashEntry e{0, 0};
  if (HashEntry* slot = depthPreferredEntry(side, key)) e = readHashEntry(*slot);
  std::fprintf(f, "%d %d %" PRId64 " %" PRId64 "\n", side, static_cast<int32_t>(static_cast<uint32_t>(key)),
               static_cast<int64_t>(e.word0), static_cast<int64_t>(e.word1));
  std::fclose(f);
}

void writeScoreDump(SearchContext* ctx, int side) {
  std::FILE* f = std::fopen("tolvane.log", "a");
  if (!f) return;
  ctx->plyState[1] = ctx->plyState[0];
  takeRootSnapshot(ctx->pos);
  boardState.sideToMove = searchRecord.engineSide = side;
  int score = evaluate(ctx, 1, side, -kFullWindow, kFullWindow);
  const int32_t* t = ctx->evalTerms;
  if (edition == Edition::Tolvane6) {
    // Version 6.0 keeps no development slot: DEV shows 0.
    std::fprintf(f, "EVAL : MAT:%d  DEV:%d PAWN:%d PP:%d RACE:%d TOT:%d\n", ctx->pos.material, 0, ctx->pawnScore,
                 t[kTermBlackPassers], t[kTermPasserEndings], score);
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
    for (size_t i = 0; i < sizeof six / sizeof six[0]; ++i)
      std::fprintf(f, i + 1 < sizeof six / sizeof six[0] ? "%s: %d\n" : "%s: %d\n\n", six[i].label, t[six[i].slot]);
  } else {
    std::fprintf(f, "EVAL : MAT:%d TOT:%d\n", ctx->pos.material, score);
    static const char* const labels[kEvalTermSlots - 1] = {
        "MATE", "MASS", "WPAW", "BPAW", "PAPA", "OUPP", "WOLA", "BOLA", "WATT", "ATTA", "SAFE", "SAF2",
        "PINN", "KING", "TRAP", "WKNI", "BKNI", "WBIS", "BBIS", "WROO", "BROO", "WQUE", "BQUE", "ATTA", "XCHA"};
    for (int i = 0; i < kEvalTermSlots - 1; ++i)
      std::fprintf(f, i + 1 < kEvalTermSlots - 1 ? "%s: %d\n" : "%s: %d\n\n", labels[i], t[i]);
    std::fprintf(f, "TOT : %d\n\n", t[kTermTotal]);
  }
  std::fclose(f);
}

void appendGameMoves(std::FILE* f) {
  int last = 2 * game.moveNumber - searchRecord.engineSide - 2;
  for (int i = 0; i <= last && i < gameRecordCapacity(); ++i) std::fprintf(f, "%s1", game.gameRecordCoord[i]);
}

void writeGameListing() {
  std::FILE* f = std::fopen("game.lis", "w");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::fprintf(f, "[Event X]\n[Site X]\n");
  std::fprintf(f, "[Date \"%4d.%02d.%02d\"]\n", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::fprintf(f, "[Round X]\n[White X]\n[Black X]\n[Result X]\n");
  std::string buffer;
  int last = 2 * game.moveNumber - boardState.sideToMove - 2;
  for (int i = 0; i <= last && i < gameRecordCapacity(); ++i) {
    const char* word = game.gameRecordSan[i];
    while (*word == ' ') ++word;
    if (i % 2 == 0) buffer += std::to_string(i / 2 + 1) + ". ";
    buffer += word;
    buffer += ' ';
    if (buffer.size() >= 60) {
      std::fprintf(f, "%s\n", buffer.c_str());
      buffer.clear();
    }
  }
  if (!buffer.empty()) std::fprintf(f, "%s\n", buffer.c_str());
  std::fclose(f);
}
