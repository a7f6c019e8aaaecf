// Settings the evaluation reads: weights, style, margins, the root
// material snapshot.
#include "eval/eval_internal.h"

int materialWeight = 18;
int lazyMarginBase = 2500;
int drawOfferWindow = 50;

int rootWhiteUnits = 0;
int rootWhitePawns = 0;
int rootBlackUnits = 0;
int rootBlackPawns = 0;
int rootMaterial = 0;

namespace {
int weights[kEvaluationWeightCount] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
}

void setEvaluationWeight(int which, int percent) {
  if (which < 0 || which >= kEvaluationWeightCount) return;
  int clamped = percent < 50 ? 50 : percent > 200 ? 200 : percent;
  int old = weights[which];
  weights[which] = clamped;
  // Stored pawn scores include this weight.
  if (which == kWeightPawnStructure && clamped != old) clearPawnHash();
}

int evaluationWeight(int which) { return which >= 0 && which < kEvaluationWeightCount ? weights[which] : 100; }

int appliedWeight(int which) { return isReferenceEdition() ? weights[which] : 100; }

void takeRootSnapshot(const Position& pos) {
  rootWhiteUnits = pos.whitePieceUnits;
  rootWhitePawns = pos.whitePawnCount;
  rootBlackUnits = pos.blackPieceUnits;
  rootBlackPawns = pos.blackPawnCount;
  rootMaterial = pos.material;
}
