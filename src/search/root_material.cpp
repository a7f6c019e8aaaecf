/*
 * Holds one process-wide set of root material figures, zero until first written.
 */
#include "search/root_material.h"

int32_t rootWhiteUnits = 0;
int32_t rootWhitePawns = 0;
int32_t rootBlackUnits = 0;
int32_t rootBlackPawns = 0;
int32_t rootMaterial = 0;
