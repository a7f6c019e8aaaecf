// Stand-in evaluation until the full one lands: material only.
#include "eval/eval.h"

// Scores a position by weighted material alone and gives the other evaluation functions minimal
// bodies: draw recognition hands back the caller's unknownCode, and the pawn hash calls do
// nothing.
int materialWeight = 18;
int lazyMarginBase = 2500;
int drawOfferWindow = 50;

namespace {
int weights[kEvaluationWeightCount] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
}

int evaluate(SearchContext* ctx, int, int side, int, int) {
  int score = ctx->pos.material * materialWeight / 20;
  // Division truncates toward zero, so both signs round alike: 900 becomes 896 and -900 becomes
  // -896.
  score = score / 32 * 32;
  return side == 1 ? score : -score;
}

int recognizeDraw(SearchContext*, int unknownCode, int) { return unknownCode; }

void setEvaluationWeight(int which, int percent) {
  if (which < 0 || which >= kEvaluationWeightCount) return;
  weights[which] = percent < 50 ? 50 : percent > 200 ? 200 : percent;
}

int evaluationWeight(int which) { return which >= 0 && which < kEvaluationWeightCount ? weights[which] : 100; }

bool resizePawnHash(int) { return true; }
void clearPawnHash() {}
