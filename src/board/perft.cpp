#include "board/perft.h"

#include "board/board.h"

uint64_t perft(SearchContext* ctx, int ply, int side, int depth) {
  if (depth == 0) return 1;
  int start = ctx->moveListStart[ply];
  if (!moveStackHasRoom(start) || ply + 1 >= kScratchPly) return 0;
  Move* first = ctx->moveStack + start;
  Move* last = generateAllMoves(ctx, ply, side, first);
  ctx->moveListStart[ply + 1] = static_cast<int32_t>(last - ctx->moveStack);
  uint64_t total = 0;
  for (Move* m = first; m < last; ++m) {
    makeMove(ctx, ply, *m, side);
    if (!kingAttacked(ctx, side)) total += depth == 1 ? 1 : perft(ctx, ply + 1, side ^ 1, depth - 1);
    unmakeMove(ctx, ply, *m, side);
  }
  return total;
}
