// EPD file jobs: each reads an EPD file record by record with the kit's
// board, and writes a second file or adds up figures over the whole file.
// Each answers 1 when every line was handled, 0 otherwise; what was
// written before a failure stays written.
#pragma once

#include <cstdint>

int EPDFileRepair(const char* inputName, const char* outputName);
int EPDFileNormalize(const char* inputName, const char* outputName);
// Keeps of every record its position and its "ce" and "pv" operations.
int EPDFileBookupFix(const char* inputName, const char* outputName);

// The totals of a result file: the records with "am" or "bm" and a move to
// judge, solved and unsolved, and the sums of their "acd", "acn" and "acs"
// counts, each kept only while every record gives that count.
struct EPDScoreTotals {
  bool acdValid = true, acnValid = true, acsValid = true;
  int64_t records = 0, solved = 0, unsolved = 0;
  int64_t acdTotal = 0, acdSolved = 0, acdUnsolved = 0;
  int64_t acnTotal = 0, acnSolved = 0, acnUnsolved = 0;
  int64_t acsTotal = 0, acsSolved = 0, acsUnsolved = 0;
};
int EPDFileScore(const char* resultName, EPDScoreTotals& totals);
// The report of the totals, one message a line.
void EPDReportScore(const EPDScoreTotals& totals);

// Leaf count of the kit position to `depth` (a perft count).
int64_t EPDEnumerate(int depth);
int EPDFileEnumerate(int depth, const char* inputName, const char* outputName, int64_t& total);

// Records of a mate score whose principal variation starts with a move
// that is not among the best moves.
int EPDFileLocateCooks(const char* resultName);
