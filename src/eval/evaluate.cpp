// The evaluation driver: phases, the order of the term groups, weights,
// the lazy exit, the dampings, the positional margins and the rounding.
#include "eval/eval_internal.h"
#include "eval/eval_margins.h"

namespace {

// Scores a position in stages, keeping a running total in White's view and turning it to the side
// to move only on return. Pawnless positions take a short path; the others get a prepared
// EvalState that the term groups add to in a fixed order. After king safety and development, a
// score far enough outside the caller's window leaves early, before the piece terms. The phases
// written into the context steer the margins, the dampings and several groups, so they are set
// first. One edition also keeps finished scores in slots by ply.
bool slotAnswer(const SearchContext* ctx, int ply, int side, int& score) {
  const ScoreSlot& s = evaluationState.scoreSlots[ply];
  // A value of 0 marks an empty slot, which is why real scores are stored with zero and above
  // shifted up by one: 0 is kept as 1, 25 as 26, and -25 as it is.
  if (s.value == 0 || s.key != ctx->pos.hashKey || s.side != side) return false;
  score = s.value > 0 ? s.value - 1 : s.value;
  return true;
}

// The game's phase by both sides' piece units, and a side's by its own.
constexpr int gamePhaseOf(int total) {
  // 30 units in all give 34 / 5 = 6; totals below 4 count as phase 12, totals above 64 as 0.
  int phase = total >= 4 ? (64 - total) / 5 : 12;
  return phase < 0 ? 0 : phase;
}
constexpr int sidePhaseOf(int units) {
  int v = units >= 2 ? (32 - units) * 4 / 10 : 12;
  return v < 0 ? 0 : v;
}
// Both tabled for fewer than kPhaseTabledUnits units (more, after many
// promotions, are worked out).
constexpr int kPhaseTabledUnits = 128;
struct PhaseTable {
  uint8_t game[kPhaseTabledUnits], side[kPhaseTabledUnits];
};
constexpr PhaseTable phaseTable = [] {
  PhaseTable t{};
  for (int u = 0; u < kPhaseTabledUnits; ++u) {
    t.game[u] = static_cast<uint8_t>(gamePhaseOf(u));
    t.side[u] = static_cast<uint8_t>(sidePhaseOf(u));
  }
  return t;
}();
int gamePhaseAt(int total) {
  // The cast turns a negative count into a huge one, so it takes the computed path instead of
  // indexing before the table.
  return static_cast<unsigned>(total) < kPhaseTabledUnits ? phaseTable.game[total] : gamePhaseOf(total);
}
int sidePhaseAt(int units) {
  return static_cast<unsigned>(units) < kPhaseTabledUnits ? phaseTable.side[units] : sidePhaseOf(units);
}

void phases(SearchContext* ctx) {
  const Position& p = ctx->pos;
  ctx->gamePhase = gamePhaseAt(p.whitePieceUnits + p.blackPieceUnits);
  ctx->gamePhaseWhite = sidePhaseAt(p.whitePieceUnits);
  ctx->gamePhaseBlack = sidePhaseAt(p.blackPieceUnits);
  ctx->oppositeBishops = 0;
  // The bishop sets are tested before FirstOne looks at them, so it never sees an empty set here.
  if (p.whitePieceUnits == 3 && p.blackPieceUnits == 3 && p.whiteBishops && p.blackBishops &&
      squareColour[FirstOne(p.whiteBishops)] != squareColour[FirstOne(p.blackBishops)])
    ctx->oppositeBishops = 1;
}

// A side that has checked with each of its last moves is probably giving
// perpetual check: its advantage is doubtful.
bool perpetualCheck(const SearchContext* ctx, int ply, int side, int score) {
  int v = side == kWhite ? score : -score;
  int checks = edition == Edition::Tolvane6 ? kPerpetualCheckMovesTolvane6 : kPerpetualCheckMoves;
  // The ply test keeps the loop's lookback inside the array: with eight checks ply is at least 16,
  // and the loop reads from ply - 1 back to ply - 15.
  if (v >= evaluationState.drawOfferWindow - kPerpetualCheckDeficit || ply <= 2 * checks - 1) return false;
  if (!queensOf(ctx->pos, side)) return false;
  // Steps of two visit only the opponent's plies, where inCheck tells that this side's move gave
  // check.
  for (int i = 1; i <= 2 * checks - 1; i += 2)
    if (!ctx->inCheck[ply - i]) return false;
  return true;
}

int lazyMarginOf(const SearchContext* ctx) {
  const Position& p = ctx->pos;
  if (ctx->gamePhase < 6) return evaluationState.lazyMarginBase;
  if ((p.blackPawnCount && !p.whitePawnCount && p.material >= 0) ||
      (p.whitePawnCount && !p.blackPawnCount && p.material <= 0))
    return evaluationState.lazyMarginBase + kLazyMarginOneSidedPawns;
  // Shifting White's pawns by 8 moves each one rank forward, so the overlap counts black pawns
  // standing directly in front of a white one. This is reached only from phase 6 on.
  if (edition != Edition::Tolvane6 && PopCount(p.blackPawns & (p.whitePawns >> 8)) >= kLazyMarginBlockedPairs)
    return evaluationState.lazyMarginBase + kLazyMarginBlockedPawns;
  return evaluationState.lazyMarginBase - kLazyMarginReduction;
}

void raiseMargins(SearchContext* ctx, int score) {
  // The same weighted material that evaluate starts from, so the difference to the score is its
  // positional part. With a weight of 18, material 1000 gives 900, and a score of 1150 asks for a
  // White margin of 250.
  int m = ctx->pos.material * evaluationState.materialWeight / 20;
  if (isOlderEdition()) {
    // One margin for both sides: the distance from the material balance.
    int d = score > m ? score - m : m - score;
    if (d > ctx->positionalMarginWhite) ctx->positionalMarginWhite = d;
    ctx->positionalMarginBlack = ctx->positionalMarginWhite;
    return;
  }
  if (score - m > ctx->positionalMarginWhite) ctx->positionalMarginWhite = score - m;
  if (m - score > ctx->positionalMarginBlack) ctx->positionalMarginBlack = m - score;
}

int finish(SearchContext* ctx, int ply, int side, int score, bool full) {
  int result = side == kWhite ? score : -score;
  // A lazy exit passes full as false: its score depends on the caller's window and must not answer
  // a later call with another one.
  if (full && edition == Edition::Tolvane4) fillScoreSlot(ctx, ply, side, result);
  return result;
}

// The weights of the pawn-entry terms with m piece units on the board.
struct PawnEntryWeights {
  int squares, doubled, isolatedClosed, isolatedHalfOpen, backwardClosed, backwardOpen;
};
constexpr PawnEntryWeights pawnEntryWeightsAt(int m) {
  // The weights slide between their values at 62 units and at none: squares goes from 110 to 20
  // and is 65 at 31 units. Each product is truncated before the sum, so isolatedHalfOpen is -200
  // at 31 units but -199 at 30; merging the terms would change scores.
  int n = 62 - m;
  return {(m * 11000 / 62 + n * 2000 / 62) / 100,   -((m * 4000 / 62 + n * 8000 / 62) / 100),
          -((m * 10000 / 62 + n * 20000 / 62) / 100), -((n * 20000 / 62 + m * 20000 / 62) / 100),
          -((m * 10000 / 62 + n * 10000 / 62) / 100), -((m * 20000 / 62 + n * 10000 / 62) / 100)};
}
// Tabled for the unit counts of the usual material (a board with more
// units, after promotions, works them out).
constexpr int kTabledUnits = 62;
struct PawnEntryWeightTable {
  PawnEntryWeights at[kTabledUnits + 1];
};
constexpr PawnEntryWeightTable pawnEntryWeightTable = [] {
  PawnEntryWeightTable t{};
  for (int m = 0; m <= kTabledUnits; ++m) t.at[m] = pawnEntryWeightsAt(m);
  return t;
}();

// The pawn-entry terms, interpolated between all pieces and none.
int pawnEntryTerms(const PawnHashEntry& e, int m) {
  PawnEntryWeights w = m >= 0 && m <= kTabledUnits ? pawnEntryWeightTable.at[m] : pawnEntryWeightsAt(m);
  // Only the square sum is divided by 100; the other weights apply in full to each counted pawn.
  return w.squares * e.pawnSquareSum / 100 + w.doubled * e.doubled + w.isolatedClosed * e.isolatedClosed +
         w.isolatedHalfOpen * e.isolatedHalfOpen + w.backwardClosed * e.backwardClosed +
         w.backwardOpen * e.backwardOpen;
}

}  // namespace

int roundScore(int s) {
  if (edition == Edition::Tolvane4) return s;  // that edition keeps the raw score
  // Adding 31 first makes negative scores round toward zero as well: -45 becomes -32, just as 45
  // becomes 32.
  return s < 0 ? (s + 31) & ~31 : s & ~31;
}

// Long reversible sequences drift toward the draw.
int fiftyMoveDamping(const SearchContext* ctx, int ply, int side, int score) {
  int clock = ctx->plyState[ply].halfmoveClock;
  if (ctx->gamePhase <= 7 || clock <= kFiftyMoveDampingFrom) return score;
  if (edition == Edition::Tolvane6) {
    // Only a score in favour of the side to move is drawn toward zero.
    int v = side == kWhite ? score : -score;
    // Twice the clock comes off, but never past zero: at clock 24 a score of 100 becomes 52 and
    // one of 40 becomes 0.
    if (v > 0) v = v > 2 * clock ? v - 2 * clock : 0;
    return side == kWhite ? v : -v;
  }
  // The cut comes before the subtraction: at clock 28 a score of 300 becomes 200 and then 144, at
  // clock 32 it becomes 150 and then 86.
  if (clock > kFiftyMoveHalvedAfter)
    score /= 2;
  else if (clock >= kFiftyMoveTwoThirdsFrom)
    score = score * 2 / 3;
  if (score > 0) return score > 2 * clock ? score - 2 * clock : 0;
  if (score < 0) return score < -2 * clock ? score + 2 * clock : 0;
  return 0;
}

void clearScoreSlot(SearchContext*, int ply) {
  if (ply >= 0 && ply < kMaxPly) evaluationState.scoreSlots[ply].value = 0;
}

void fillScoreSlot(SearchContext* ctx, int ply, int side, int score) {
  if (ply < 0 || ply >= kMaxPly) return;
  evaluationState.scoreSlots[ply] = {ctx->pos.hashKey, side, score >= 0 ? score + 1 : score};
}

void prepareEvalState(EvalState& st, SearchContext* ctx, int ply, int side, int alpha, int beta) {
  const Position& p = ctx->pos;
  ctx->allPawns = p.whitePawns | p.blackPawns;
  phases(ctx);
  st.ctx = ctx;
  st.pos = &p;
  st.ply = ply;
  st.side = side;
  st.alpha = alpha;
  st.beta = beta;
  st.units = p.whitePieceUnits + p.blackPieceUnits;
  st.terms = ctx->evalTerms;
  st.danger[0] = st.danger[1] = 0;
  st.attackers[0] = st.attackers[1] = 0;
  // Must come before the score line, since the probe also sets ctx->pawnScore. The record is valid
  // only until this thread's next probe, so no term may probe again while st is in use.
  st.entry = probePawnStructure(ctx);
  st.score = p.material * evaluationState.materialWeight / 20 + ctx->pawnScore;
  st.score += pawnEntryTerms(*st.entry, st.units);
  for (int s = 0; s < 2; ++s) {
    fillFrame(st.frame[s], ctx, s, side);
    // EvalState starts uninitialised, so without this a pawn view could pass for built and be read
    // as garbage.
    st.viewBuilt[s] = false;
  }
}

int evaluate(SearchContext* ctx, int ply, int side, int alpha, int beta) {
  int slotted;
  if (edition == Edition::Tolvane4 && slotAnswer(ctx, ply, side, slotted)) return slotted;

  const Position& p = ctx->pos;
  int* terms = ctx->evalTerms;

  if (p.whitePawnCount + p.blackPawnCount == 0) {
    ctx->allPawns = 0;
    phases(ctx);
    ctx->evaluatedPawnKey = 0;
    int score = p.material * evaluationState.materialWeight / 20 + pawnlessEndgameTerm(ctx);
    score = fiftyMoveDamping(ctx, ply, side, score);
    terms[kTermMate] = score;
    // Newer editions measure the margin from the exact score, older ones from the rounded one,
    // hence the two calls around the rounding.
    if (!isOlderEdition()) raiseMargins(ctx, score);
    score = roundScore(score);
    if (isOlderEdition()) raiseMargins(ctx, score);
    return finish(ctx, ply, side, score, true);
  }

  EvalState st;
  prepareEvalState(st, ctx, ply, side, alpha, beta);

  if (!ctx->oppositeBishops) pawnEndgameAdjustments(st);
  ++ctx->evalCount;
  terms[kTermMass] = st.score;
  passedPawnGroup(st);
  if (st.entry->whitePassedFiles || st.entry->blackPassedFiles) passerEndingGroup(st);
  wrongBishopEndings(st);
  terms[kTermOppositeBishops] = st.score;
  kingSafetyGroup(st);

  bool damped = perpetualCheck(ctx, ply, side, st.score);
  if (damped) st.score /= 4;
  int lazyMargin = lazyMarginOf(ctx);
  // Holds the lazy margin for now; it stays there after a lazy exit and is otherwise overwritten
  // by the king score below.
  terms[kTermKing] = lazyMargin;
  if (ctx->gamePhase < 7)
    st.score += developmentTerm(st) * appliedWeight(kWeightDevelopment) / 100;

  int v = side == kWhite ? st.score : -st.score;
  // With alpha 0, beta 100 and a margin of 2100, a score above 2200 or below -2100 leaves here,
  // rounded but without the fifty-move damping.
  if (v < alpha - lazyMargin || v > beta + lazyMargin) return finish(ctx, ply, side, roundScore(st.score), false);

  bool window = alpha != -kFullWindow && alpha != kFullWindow && beta != -kFullWindow && beta != kFullWindow;
  // A quartered score would measure the cut rather than the position, so damped scores raise no
  // margin. Newer editions measure here, before the piece terms; older ones use the final score
  // below.
  if (!damped && window && !isOlderEdition()) raiseMargins(ctx, st.score);

  oppositionTerm(st);
  if (ctx->gamePhase < 8) pinTerms(st);
  terms[kTermPins] = st.score;
  if (st.units < 34) kingPlacementTerms(st);
  terms[kTermKing] = st.score;
  trappedRookTerms(st);
  terms[kTermTrapped] = st.score;
  knightGroup(st);
  bishopGroup(st);
  rookGroup(st);
  queenGroup(st);
  kingZoneTerms(st);
  materialConfiguration(st);
  terms[kTermMaterialConfiguration] = st.score;
  queenPlacement(st);
  terms[kTermQueenPlacement] = st.score;

  int score = fiftyMoveDamping(ctx, ply, side, st.score);
  // Rounding comes last because the damping would break the multiple of 32.
  score = roundScore(score);
  terms[kTermTotal] = score;
  if (!damped && window && isOlderEdition()) raiseMargins(ctx, score);
  return finish(ctx, ply, side, score, true);
}
