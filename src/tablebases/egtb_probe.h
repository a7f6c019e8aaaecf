// The endgame tablebases as the search and the front end see them:
// registration of the table files of a directory list, the block cache the
// front end allocates, and the probe from the search.
#pragma once

#include <cstdint>

#include "board/context.h"

// Registers the tables found in the directory list; the largest number of
// men (kings included) of any registered table, 0 when none.
int initTablebases(const char* paths);
// Hands the cache memory (owned by the front end) to the layer.
void setTablebaseCache(void* memory, int64_t bytes);
// 1 with an engine score in *score when the position is in a registered
// table, else 0.
int probeTablebase(SearchContext* ctx, int ply, int side, int* score);
