// The root line and its reports: exact lines, fail-high announcements,
// fail lows and the MultiPV list, handed to the installed reporter.
#pragma once

#include "board/context.h"

// The fail-low line of an iteration (think, and the root stage after the
// second fail low).
void reportFailLow(SearchContext* ctx, int score);
// An announced fail high was refuted at the root: the line in force before
// it comes back (and is shown again with the refuting value).
void restoreSavedPv(SearchContext* ctx, int value);
