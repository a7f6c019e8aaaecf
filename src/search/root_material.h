// The material of the search's root, copied by think from the main
// position when a search starts; the evaluation and the quiescence search
// read it.
#pragma once

#include <cstdint>

extern int32_t rootWhiteUnits;
extern int32_t rootWhitePawns;
extern int32_t rootBlackUnits;
extern int32_t rootBlackPawns;
extern int32_t rootMaterial;
