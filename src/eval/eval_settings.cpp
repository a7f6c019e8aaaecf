// Settings the evaluation reads: weights, style, margins, the root
// material snapshot.
#include "eval/eval_internal.h"

// Holds the evaluation's shared settings and the functions that read and change them. Weight
// changes, resets included, pass through setEvaluationWeight, which limits the value and empties
// the pawn table when stored scores no longer match.
EvaluationState evaluationState;

void setEvaluationWeight(int which, int percent) {
  if (which < 0 || which >= kEvaluationWeightCount) return;
  int clamped = percent < 50 ? 50 : percent > 200 ? 200 : percent;
  // Read before the store, so that setting the same weight again keeps the pawn table.
  int old = evaluationState.weights[which];
  evaluationState.weights[which] = clamped;
  // Stored pawn scores include this weight.
  if (which == kWeightPawnStructure && clamped != old) clearPawnHash();
}

void EvaluationState::resetAdjustments() {
  // A default-constructed object supplies the initial values, so they are not repeated here.
  static const EvaluationState defaults;
  materialWeight = defaults.materialWeight.load();
  lazyMarginBase = defaults.lazyMarginBase.load();
  drawOfferWindow = defaults.drawOfferWindow.load();
  for (int i = 0; i < kEvaluationWeightCount; ++i) setEvaluationWeight(i, defaults.weights[i].load());
}

int evaluationWeight(int which) {
  if (which < 0 || which >= kEvaluationWeightCount) return 100;
  return evaluationState.weights[which].load(std::memory_order_relaxed);
}

// Unlike evaluationWeight this does no range check, so the index must be valid.
int appliedWeight(int which) {
  return isReferenceEdition() ? evaluationState.weights[which].load(std::memory_order_relaxed) : 100;
}

void takeRootSnapshot(const Position& pos) {
  evaluationState.rootWhiteUnits = pos.whitePieceUnits;
  evaluationState.rootWhitePawns = pos.whitePawnCount;
  evaluationState.rootBlackUnits = pos.blackPieceUnits;
  evaluationState.rootBlackPawns = pos.blackPawnCount;
  evaluationState.rootMaterial = pos.material;
}
