// Shared set-up of the board tests: tables once, a main context, and a
// position from FEN.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"

inline SearchContext* boardFromFen(const char* fen) {
  initBoardTables();
  ensureMainContext();
  edition = Edition::DeepTolvane7;
  EXPECT_TRUE(parseFen(&mainContext(), fen)) << fen;
  return &mainContext();
}

// The legal moves of a side in generation order.
inline std::vector<Move> legalMoves(SearchContext* ctx, int side, int ply = 0) {
  std::vector<Move> moves(kMaxMovesPerPosition);
  moves.resize(static_cast<size_t>(generateLegalMoves(ctx, ply, side, moves.data())));
  return moves;
}

inline std::string coordinates(const std::vector<Move>& moves) {
  std::string text;
  for (Move m : moves) {
    if (!text.empty()) text += ' ';
    text += formatCoordinateMove(m);
  }
  return text;
}

inline Bitboard squares(std::initializer_list<int> list) {
  Bitboard b = 0;
  for (int s : list) b |= squareBit[s];
  return b;
}

// The published positions used by several tests.
inline const std::vector<const char*>& publishedPositions() {
  static const std::vector<const char*> fens = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
  };
  return fens;
}
