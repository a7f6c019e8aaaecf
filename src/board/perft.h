// Counting the legal move paths of a position: the standard check of a
// move generator against published counts.
#pragma once

#include <cstdint>

#include "board/context.h"

// Legal move paths of `depth` half-moves from ply `ply`.  Every ply but the
// last is made and taken back; the last is counted from the pseudo-legal
// list with a legality test, without making it.
uint64_t perft(SearchContext* ctx, int ply, int side, int depth);

// The number of legal moves of `side` at `ply`: the count that making
// every generated move and testing the king would give.  Uses the move
// stack from moveListStart[ply] up as scratch.
int countLegalMoves(SearchContext* ctx, int ply, int side);
