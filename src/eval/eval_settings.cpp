// Settings the evaluation reads: weights, style, margins, the root
// material snapshot.
#include "eval/eval_internal.h"

// Settings the interpreter may change while the search threads read them.
std::atomic<int> materialWeight{18};
std::atomic<int> lazyMarginBase{2500};
std::atomic<int> drawOfferWindow{50};

int rootWhiteUnits = 0;
int rootWhitePawns = 0;
int rootBlackUnits = 0;
int rootBlackPawns = 0;
int rootMaterial = 0;

namespace {
std::atomic<int> weights[kEvaluationWeightCount] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
}

void setEvaluationWeight(int which, int percent) {
  if (which < 0 || which >= kEvaluationWeightCount) return;
  int clamped = percent < 50 ? 50 : percent > 200 ? 200 : percent;
  int old = weights[which];
  weights[which] = clamped;
  // Stored pawn scores include this weight.
  if (which == kWeightPawnStructure && clamped != old) clearPawnHash();
}

int evaluationWeight(int which) { return which >= 0 && which < kEvaluationWeightCount ? weights[which].load(std::memory_order_relaxed) : 100; }

int appliedWeight(int which) { return isReferenceEdition() ? weights[which].load(std::memory_order_relaxed) : 100; }

void takeRootSnapshot(const Position& pos) {
  rootWhiteUnits = pos.whitePieceUnits;
  rootWhitePawns = pos.whitePawnCount;
  rootBlackUnits = pos.blackPieceUnits;
  rootBlackPawns = pos.blackPawnCount;
  rootMaterial = pos.material;
}
