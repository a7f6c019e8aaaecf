// Move text: SAN and coordinate form, read and written.  The parsers and
// the SAN writer test moves at the scratch plies 64 and 65 of the context
// they are given and leave its position as they found it.
#pragma once

#include "board/context.h"

// Result of parseCoordinateMove when four promotions match a text written
// without its promotion letter.  It is no move.
constexpr Move kPromotionLetterMissing = 4;

Move parseSanMove(SearchContext* ctx, const char* text, int ply, int side, bool usePreparedList);
Move parseCoordinateMove(SearchContext* ctx, const char* text, int ply, int side, bool usePreparedList);
const char* formatSanMove(SearchContext* ctx, const Move& move, int ply, int side);
// e2e4 form, promotion letter in upper case (e7e8Q); the null move is a1a1.
const char* formatCoordinateMove(Move move);
// The same with a lower-case promotion letter, as UCI and WinBoard write it.
const char* formatProtocolMove(Move move);
