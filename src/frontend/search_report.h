// The search's reports written as protocol lines: UCI "info" lines, the
// WinBoard thinking columns or the console columns, by the active dialect.
#pragma once

#include "search/search_report.h"

class ProtocolReporter : public SearchReporter {
 public:
  void principalVariation(const PvReport& line) override;
  void composeMultiPvLine(const PvReport& line, char* text, size_t size) override;
  void multiPvLine(int index, const char* text) override;
  void bookMoveLine(const PvReport& line) override;
  void iterationStarted(int depth, int seldepth) override;
  void currentRootMove(Move move, int number) override;
  void hashFull(int64_t permille, int64_t nodesPerSecond) override;
  void refutation(Move rootMove, Move reply) override;
  void fileNotice(const char* text) override;
};

// The one instance, which start-up installs.
ProtocolReporter& protocolReporter();
// The WinBoard score: centipawns, or 32768 minus the mate distance.
int winboardScore(int score);
