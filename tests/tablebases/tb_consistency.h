// A check of generated tables that does not share the generator's method:
// every sampled position's stored value must be what its moves give one
// ply deeper (mate, stalemate, the best win, the longest loss), read from
// the same tables and from the smaller ones a capture or promotion reaches.
#pragma once

#include <random>
#include <string>

#include "board/board.h"
#include "tablebases/egtb_runtime.h"
#include "tablebases/tbgen.h"

namespace tbtest {

// The stored byte of a position from the generated tables; 0 for a
// material without a table (bare kings).
inline int storedByte(const TableGenerator& g, const Position& p, int side, int ep) {
  TbLocation at;
  if (!locateByName(p, side, ep, &at)) return 0;
  const std::vector<int8_t>& b = g.bytes(at.iTb, at.fileSide);
  return at.index < b.size() ? b[at.index] : 1000;
}

// The byte the moves of the context's position (ply 1) call for.
inline int byteFromMoves(const TableGenerator& g, SearchContext* ctx, int side) {
  Move moves[kMaxMovesPerPosition];
  const int n = generateLegalMoves(ctx, 1, side, moves);
  if (n == 0) return isSquareAttackedIn(ctx->pos, kingSquareOf(ctx->pos, side), side ^ 1) ? -126 : 0;
  int bestWin = 0, longestLoss = -1;
  bool draw = false;
  for (int i = 0; i < n; ++i) {
    makeMove(ctx, 1, moves[i], side);
    const int b = storedByte(g, ctx->pos, side ^ 1, ctx->plyState[2].enPassantSquare);
    unmakeMove(ctx, 1, moves[i], side);
    if (b < 0) {
      const int lossIn = b + 126;  // the opponent is mated after that many moves
      if (bestWin == 0 || lossIn + 1 < bestWin) bestWin = lossIn + 1;
    } else if (b == 0) {
      draw = true;
    } else {
      longestLoss = std::max(longestLoss, 127 - b);
    }
  }
  if (bestWin) return 127 - bestWin;
  if (draw) return 0;
  return longestLoss - 126;
}

// Samples positions of a generated table (the first-named men White),
// with each position reached by one of their moves; the count of entries
// whose stored byte differs from what their moves call for.
inline int inconsistentEntries(const TableGenerator& g, const std::string& name, int samples, unsigned seed) {
  std::vector<int> kinds = {kKing, -kKing};
  int colour = 1;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] == 'k') {
      colour = -1;
      continue;
    }
    const char c = name[i];
    kinds.push_back(colour * (c == 'p' ? kPawn : c == 'n' ? kKnight : c == 'b' ? kBishop : c == 'r' ? kRook : kQueen));
  }
  SearchContext* ctx = allocateContext();
  std::mt19937 random(seed);
  int wrong = 0, checked = 0;
  auto checkHere = [&](int side) {
    const int stored = storedByte(g, ctx->pos, side, ctx->plyState[1].enPassantSquare);
    const int fromMoves = byteFromMoves(g, ctx, side);
    wrong += stored != fromMoves;
    ++checked;
  };
  while (checked < samples) {
    int8_t board[64] = {};
    bool ok = true;
    for (int k : kinds) {
      const int s = static_cast<int>(random() % 64);
      const bool pawn = k == kPawn || k == -kPawn;
      if (board[s] || (pawn && (s < 8 || s >= 56))) ok = false;
      board[s] = static_cast<int8_t>(k);
    }
    if (!ok) continue;
    PlyState ps{};
    computePosition(board, ps, ctx->pos);
    ctx->plyState[1] = ps;
    const int side = static_cast<int>(random() % 2);
    if (!kingsApart(ctx->pos.whiteKingSquare, ctx->pos.blackKingSquare) ||
        isSquareAttackedIn(ctx->pos, kingSquareOf(ctx->pos, side ^ 1), side))
      continue;
    checkHere(side);
    // One move on, within the table (en passant positions come this way).
    Move moves[kMaxMovesPerPosition];
    const int n = generateLegalMoves(ctx, 1, side, moves);
    for (int i = 0; i < n; ++i) {
      if (moveCaptured(moves[i]) || movePromotion(moves[i])) continue;
      const Position saved = ctx->pos;
      const PlyState savedState = ctx->plyState[1];
      makeMove(ctx, 1, moves[i], side);
      const PlyState next = ctx->plyState[2];
      const Position after = ctx->pos;
      unmakeMove(ctx, 1, moves[i], side);
      ctx->pos = after;
      ctx->plyState[1] = next;
      checkHere(side ^ 1);
      ctx->pos = saved;
      ctx->plyState[1] = savedState;
    }
  }
  freeContext(ctx);
  return wrong;
}

}  // namespace tbtest
