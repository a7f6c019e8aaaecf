// Staged move selection: each call hands out one move of the ply's list in
// currentMove[ply], generating lazily.  The state lives in the ply's
// MoveSelectState, so another thread can continue a node after a split.
#pragma once

#include "board/context.h"

// The stage of the move handed out, or kStageDone when the node has none
// left.
MoveStage nextMove(SearchContext* ctx, int ply, int side);
// kStageHashMove, kStageGoodCaptures (a counted capture, promotion or
// check), or kStageDone.
MoveStage nextQuiesceMove(SearchContext* ctx, int ply, int side, int qdepth);
// kStageHashMove (only when the hash move is one of the evasions),
// kStageRemaining, or kStageDone.
MoveStage nextEvasion(SearchContext* ctx, int ply, int side);
void updateKillersAndHistory(SearchContext* ctx, int ply, int depth, int side, Move move);
// Forgets what ordering learned: the history counters and every ply's
// killers with their counts (a new game or position).
void clearKillersAndHistory(SearchContext* ctx);

// The moves generated at a ply: moveStack[moveListStart[ply - 1] ...
// moveListStart[ply]).
inline int plyListSize(const SearchContext* ctx, int ply) {
  return ctx->moveListStart[ply] - ctx->moveListStart[ply - 1];
}
// Empties the ply's list and restarts its selection at `stage`.
inline void startMoveSelection(SearchContext* ctx, int ply, MoveStage stage) {
  ctx->moveListStart[ply] = ctx->moveListStart[ply - 1];
  ctx->moveSelect[ply].stage = stage;
  ctx->moveSelect[ply].counter = 0;
  ctx->moveSelect[ply].next = ctx->moveListStart[ply];
}
inline int32_t* historyTable(SearchContext* ctx, int side) {
  return side == 1 ? ctx->historyWhite : ctx->historyBlack;
}
// History counters saturate instead of overflowing.
inline void addHistory(int32_t& counter, int amount) {
  int64_t sum = static_cast<int64_t>(counter) + amount;
  counter = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}
