// The static evaluation: scores from the side to move's view, a pawn worth
// 1000, results multiples of 32.
#pragma once

#include <cstdint>

#include "board/context.h"

// Window that asks for a full evaluation without the lazy exit.
constexpr int kFullWindow = 99999;

// Scores the position of ctx at `ply` for `side` to move (1 White, 0
// Black) within the caller's window alpha..beta.
int evaluate(SearchContext* ctx, int ply, int side, int alpha, int beta);

// The draw recognizer: unknownCode (8192 in every call) when it knows
// nothing about the material, else its verdict.
int recognizeDraw(SearchContext* ctx, int unknownCode, int side);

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

// Style: "Normal" (material counted 18/20) or "Gambit" (16/20).
extern int materialWeight;
// The lazy exit's base margin (command "bail").
extern int lazyMarginBase;
// Threshold of the perpetual-check damping (the draw-offer window).
extern int drawOfferWindow;

// The shared pawn hash: 2^log2Entries entries.  A failed allocation keeps
// the previous table and answers false.
bool resizePawnHash(int log2Entries);
void clearPawnHash();
