/*
 * Creates, frees and resets search contexts and holds the one boardState; a new or reset context
 * is zeroed first and then given its few other defaults.
 */
#include "board/context.h"

#include <algorithm>
#include <iterator>
#include <new>

BoardState boardState;

namespace {
// The fields of a new context that do not start at zero.
void setContextDefaults(SearchContext* ctx) {
  ctx->inUse.store(1, std::memory_order_relaxed);
  ctx->splitPly = 1;
  ctx->gameKeyCount = -1;
  ctx->sideGameKeyCount[0] = ctx->sideGameKeyCount[1] = -1;
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
  ctx->moveListStart[0] = 0;
}
}  // namespace

SearchContext* allocateContext() {
  SearchContext* ctx = new (std::nothrow) SearchContext();
  if (!ctx) return nullptr;
  setContextDefaults(ctx);
  return ctx;
}

void freeContext(SearchContext* ctx) { delete ctx; }

SearchContext* ensureMainContext() {
  if (!boardState.contextTable[0]) boardState.contextTable[0] = allocateContext();
  return boardState.contextTable[0];
}

void BoardState::reset() {
  BoardState fresh;
  // The table is carried over because the assignment below would otherwise null every slot and
  // lose the contexts still allocated.
  std::copy(std::begin(contextTable), std::end(contextTable), fresh.contextTable);
  *this = fresh;
  if (SearchContext* ctx = contextTable[0]) {
    // Rebuilt in place, so pointers to the main context stay valid.
    ctx->~SearchContext();
    new (ctx) SearchContext();
    setContextDefaults(ctx);
  }
}
