// Counting the legal move paths of a position: the standard check of a
// move generator against published counts.
#pragma once

#include <cstdint>

#include "board/context.h"

// Legal move paths of `depth` half-moves from ply `ply` (generate, make,
// legality test, unmake).
uint64_t perft(SearchContext* ctx, int ply, int side, int depth);
