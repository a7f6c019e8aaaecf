// The root line and its reports: exact lines, fail-high announcements,
// fail lows and the MultiPV list, handed to the installed reporter.
#pragma once

#include "board/context.h"
#include "search/search_record.h"

// The line as far as its moves are legal where they stand, from the root
// (the root move not made): what may be shown or played of a line that
// did not pass through the report of a new best line.
PvRecord legalLine(SearchContext* ctx, int rootSide, const PvRecord& line);
// The fail-low line of an iteration (think, and the root stage after the
// second fail low).
void reportFailLow(SearchContext* ctx, int score);
// An announced fail high was refuted at the root: the line in force before
// it comes back (and is shown again with the refuting value).
void restoreSavedPv(SearchContext* ctx, int value);
// The MultiPV list as shown: the running iteration's lines, best first,
// then, for the root moves it has not reached yet, the lines of the list
// shown when it began; each root move once, at most MultiPV lines.  The
// number of lines.
int shownMultiPvLines(const MultiPvLine* shown[kMultiPvLines]);
// An iteration counts its MultiPV lines from the first; the list shown so
// far stands in for the moves it has not reached.
void startMultiPvIteration();
