#include "board/context.h"

#include <new>

BoardState boardState;

SearchContext* allocateContext() {
  SearchContext* ctx = new (std::nothrow) SearchContext();
  if (!ctx) return nullptr;
  ctx->inUse.store(1, std::memory_order_relaxed);
  ctx->splitPly = 1;
  ctx->gameKeyCount = -1;
  ctx->sideGameKeyCount[0] = ctx->sideGameKeyCount[1] = -1;
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
  ctx->moveListStart[0] = 0;
  return ctx;
}

void freeContext(SearchContext* ctx) { delete ctx; }

SearchContext* ensureMainContext() {
  if (!boardState.contextTable[0]) boardState.contextTable[0] = allocateContext();
  return boardState.contextTable[0];
}
