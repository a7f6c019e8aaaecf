// The root line and its reports: its text in the active dialect, fail-high
// announcements and MultiPV lines, handed to the installed reporter.
#pragma once

#include "board/context.h"

// The fail-low line of an iteration (think, and the root stage after the
// second fail low).
void reportFailLow(SearchContext* ctx, int score);
// An announced fail high was refuted at the root: the line in force before
// it comes back (and is printed again with the refuting value).
void restoreSavedPv(SearchContext* ctx, int value);

// The text of the root line as last reported; after the engine's move the
// game loop writes there the rest of the line after the expected reply.
// Holds kPvTextSize bytes.
char* rootLineText();
// The line last reported with its score and depth (the ICS kibitz), and
// a blank in its place (a whispering ponder search).
struct ReportedLine {
  const char* text;
  int score;
  int depth;
};
ReportedLine lastReportedLine();
void blankLastReportedLine();
