// Shared set-up of the evaluation tests: a position from FEN in the main
// context, ready for evaluate at ply 1 as the search's root would be.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/edition.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"

// Restores the defaults every test may change.
inline void resetEvaluationSettings() {
  edition = Edition::DeepTolvane7;
  evaluationState.materialWeight = 18;
  evaluationState.lazyMarginBase = 2500;
  evaluationState.drawOfferWindow = 50;
  for (int i = 0; i < kEvaluationWeightCount; ++i) setEvaluationWeight(i, 100);
}

// Sets up a FEN at ply 0, copies its state to ply 1 and takes the root
// snapshot from it.
inline SearchContext* setUp(const std::string& fen) {
  initBoardTables();
  ensureMainContext();
  SearchContext* ctx = &mainContext();
  EXPECT_TRUE(parseFen(&mainContext(), fen.c_str())) << fen;
  setUpSearchRoot(ctx);
  for (int& c : ctx->inCheck) c = 0;
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
  takeRootSnapshot(ctx->pos);
  return ctx;
}

inline int evaluateFen(const std::string& fen, int alpha = -kFullWindow, int beta = kFullWindow) {
  SearchContext* ctx = setUp(fen);
  return evaluate(ctx, 1, boardState.sideToMove, alpha, beta);
}

// What a full evaluation put between two term slots.
inline int slotSpan(const std::string& fen, int from, int to) {
  SearchContext* ctx = setUp(fen);
  evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  return ctx->evalTerms[to] - ctx->evalTerms[from];
}

// One group of the evaluation run from a given running score (White's
// view).
inline int stepValue(const std::string& fen, void (*group)(EvalState&), int start = 0) {
  SearchContext* ctx = setUp(fen);
  EvalState st;
  prepareEvalState(st, ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  st.score = start;
  group(st);
  return st.score;
}

// The same position with colours exchanged and ranks reversed.
inline std::string flipFen(const std::string& fen) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < fen.size()) {
    size_t j = fen.find(' ', i);
    if (j == std::string::npos) j = fen.size();
    fields.push_back(fen.substr(i, j - i));
    i = j + 1;
  }
  std::vector<std::string> ranks;
  std::string rank;
  for (char c : fields[0]) {
    if (c == '/') {
      ranks.push_back(rank);
      rank.clear();
    } else {
      rank += std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                          : static_cast<char>(std::toupper(c));
    }
  }
  ranks.push_back(rank);
  std::string out;
  for (size_t r = ranks.size(); r-- > 0;) out += ranks[r] + (r ? "/" : "");
  out += fields.size() > 1 && fields[1] == "w" ? " b " : " w ";
  std::string castling = fields.size() > 2 ? fields[2] : "-";
  std::string swapped;
  for (char c : castling)
    swapped += c == '-' ? c : std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                         : static_cast<char>(std::toupper(c));
  // Keep the usual KQkq order.
  std::string ordered;
  for (char c : std::string("KQkq"))
    if (swapped.find(c) != std::string::npos) ordered += c;
  out += ordered.empty() ? "-" : ordered;
  std::string ep = fields.size() > 3 ? fields[3] : "-";
  if (ep != "-") ep[1] = static_cast<char>('1' + ('8' - ep[1]));
  out += " " + ep + " 0 1";
  return out;
}
