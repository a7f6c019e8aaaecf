// The endgame tablebases as the search and the front end see them:
// registration of the table files of a directory list, the block cache the
// front end allocates, and the probe from the search.
//
// Registration and the cache rebuild run on the main thread while no search
// thread probes; probes run on every search thread at once.
#pragma once

#include <cstdint>

#include "board/context.h"

// Registers the tables found in the directory list (directories separated
// by "," or ";", an empty one the current directory; the first directory
// holding a file wins).  Returns the largest number of men (kings
// included) of any registered table: 0, 3, 4, 5 or 6.  Null only drops
// every registration.  A file that is there but broken ends the process
// with a line beginning "*** " and exit code 1.
int initTablebases(const char* paths);
// Lays the block cache out over the memory the front end owns (entries of
// 8284 bytes; below 56 bytes the cache is off and every probe finds
// nothing) and closes all table files.
void setTablebaseCache(void* memory, int64_t bytes);
// The number of blocks the cache holds.
int64_t tablebaseCacheEntries();
// 1 with an engine score in *score (from the side to move's view, mate
// scores not yet adjusted by ply) when the position is in a registered
// table and its value can be read, else 0.  side: 1 White, 0 Black.
int probeTablebase(SearchContext* ctx, int ply, int side, int* score);

// Registration steps, exposed for the tests.
int registerTableFile(const char* directory, int iTb, int side, int extent);
void checkTableSize(int iTb, int side, uint64_t found, const char* name);
