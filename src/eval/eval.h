// The static evaluation: scores from the side to move's view, a pawn worth
// 1000, results multiples of 32.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"
#include "board/scores.h"

// Scores the position of ctx at `ply` for `side` to move (1 White, 0
// Black) within the caller's window alpha..beta.  Reads the castling state
// of plies 1 and `ply`, the halfmove clock of `ply` and the check flags of
// the earlier plies; raises the context's positional margins.
int evaluate(SearchContext* ctx, int ply, int side, int alpha, int beta);

// What the draw recognizer knows of the position of ctx with `side` to
// move.  It sets both canWin flags of ctx and clears one for a drawish
// ending; the caller scores a draw with its own draw value.
enum RecognizerResult {
  kRecognizerUnknown,  // no knowledge: the search goes on as usual
  kRecognizerDrawish,  // the side whose canWin flag is cleared cannot win
  kRecognizerDraw,     // a dead draw
};
RecognizerResult recognizeDraw(SearchContext* ctx, int side);

// The eleven evaluation weights, percentages 50 to 200 (default 100).
enum EvaluationWeight {
  kWeightPawnStructure,
  kWeightPassedPawn,
  kWeightPassedPawnEndgame,
  kWeightAttack,
  kWeightSafety,
  kWeightDevelopment,
  kWeightBishopPair,
  kWeightKnightEval,
  kWeightBishopEval,
  kWeightRookEval,
  kWeightQueenEval,
  kEvaluationWeightCount
};
// Sets one weight, clamped to 50..200 (changing the pawn-structure weight
// clears the pawn hash, whose stored scores include it).
void setEvaluationWeight(int which, int percent);
int evaluationWeight(int which);

// One slot of the pawn hash (eval_internal.h).
struct PawnHashSlot;

// The oldest edition's per-ply score slot, tied to the position and side it
// was computed for.
struct ScoreSlot {
  uint64_t key = 0;
  int side = 0;
  int value = 0;  // 0 empty; a score >= 0 is kept as score + 1
};

// What the evaluation keeps between calls: the settings the interpreter
// may change while the search threads read them, the root material of the
// current search, the pawn hash and the oldest edition's score slots.  One
// instance, evaluationState (what one evaluation works with is an
// EvalState, in eval_internal.h).
struct EvaluationState {
  // Style: "Normal" (material counted 18/20) or "Gambit" (16/20).
  std::atomic<int> materialWeight{18};
  // The lazy exit's base margin (command "bail").
  std::atomic<int> lazyMarginBase{2500};
  // Threshold of the perpetual-check damping (the draw-offer window).
  std::atomic<int> drawOfferWindow{50};
  // The eleven evaluation weights in percent (setEvaluationWeight).
  std::atomic<int> weights[kEvaluationWeightCount] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};

  // The material at the root of the current search, set by think and read
  // by the trade-down term.
  int rootWhiteUnits = 0;
  int rootWhitePawns = 0;
  int rootBlackUnits = 0;
  int rootBlackPawns = 0;
  int rootMaterial = 0;

  // The pawn hash, shared by the search threads without locks: its slots,
  // the index mask and the number of entries (0 while there is no table).
  PawnHashSlot* pawnHashTable = nullptr;
  uint64_t pawnHashMask = 0;
  int64_t pawnHashEntries = 0;
  // Raised by every clearing and rebuild of the table: entries kept from
  // before no longer count.
  std::atomic<uint32_t> pawnHashGeneration{1};

  // The oldest edition's score slots, by ply (main thread only: that
  // edition searches with one thread).
  ScoreSlot scoreSlots[kMaxPly] = {};

  // The style, the lazy margin, the draw-offer window and the weights
  // back at their defaults, as a program starts with them (tests start
  // each case from here).
  void resetAdjustments();
};
extern EvaluationState evaluationState;

// Copies the five root values from a position.
void takeRootSnapshot(const Position& pos);

// The draw score of the engine (a setting handed to the search) is in
// search/search_inputs.h, the side it plays in search/search.h.

// The term slots (EvalTerms) of the last evaluation, in the order of the
// score dump.  kTermKing holds the lazy margin until the king placement
// terms overwrite it.
enum EvalTermSlot {
  kTermMate,
  kTermMass,
  kTermWhitePassers,
  kTermBlackPassers,
  kTermPasserEndings,
  kTermOutsidePassers,
  kTermWhiteOla,  // printed, written by no term
  kTermBlackOla,  // printed, written by no term
  kTermWhiteAtt,  // printed, written by no term
  kTermOppositeBishops,
  kTermSafety,
  kTermDangers,  // 1000 * White's king danger + Black's
  kTermPins,
  kTermKing,
  kTermTrapped,
  kTermWhiteKnights,
  kTermBlackKnights,
  kTermWhiteBishops,
  kTermBishops,
  kTermWhiteRooks,
  kTermRooks,
  kTermWhiteQueens,
  kTermQueens,
  kTermMaterialConfiguration,
  kTermQueenPlacement,
  kTermTotal,
};
static_assert(kTermTotal + 1 == kEvalTermSlots);

// The shared pawn hash: 2^log2Entries entries.  A failed allocation keeps
// the previous table and answers false; without any table the evaluation
// analyses the pawns every time.
bool resizePawnHash(int log2Entries);
void clearPawnHash();
// Pawn hash probes and hits made by the calling thread since it started.
void pawnHashStatistics(uint64_t* probes, uint64_t* hits);

// The oldest edition's per-ply score slot: a full evaluation fills the slot
// of its ply, and evaluate answers a filled slot at once when it was filled
// for the same position and side to move.  A slot is tied to its position,
// so nothing in the engine needs to empty it (the tests do).
void clearScoreSlot(SearchContext* ctx, int ply);
void fillScoreSlot(SearchContext* ctx, int ply, int side, int score);
