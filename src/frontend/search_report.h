// The search's reports written as protocol lines: UCI "info" lines, the
// WinBoard thinking columns or the console columns, by the active dialect.
// The reporter keeps the text of the current root line (the line shown
// while thinking; after the engine's move the game loop puts there the
// rest of the line after the expected reply) and the line last reported
// with its score and depth, which the ICS kibitz repeats.
#pragma once

#include <string>

#include "search/search_report.h"

// The line last reported.
struct ReportedLine {
  std::string text;
  int score = 0;
  int depth = 0;
};

class ProtocolReporter : public SearchReporter {
 public:
  void bestLine(const PvReport& numbers, const LineRoot& root, const PvRecord& line, bool shown) override;
  void rootFailHigh(const FailHighReport& report, const LineRoot& root) override;
  void failHighRefuted(const PvReport& numbers, const LineRoot& root, const PvRecord& line, bool shown) override;
  void failLow(const PvReport& numbers, const LineRoot& root, const PvRecord& line) override;
  void multiPvLine(int index, const PvReport& numbers, const PvRecord& line) override;
  void bookMoveLine(const PvReport& numbers, Move move) override;
  void iterationStarted(int depth, int seldepth) override;
  void currentRootMove(Move move, int number) override;
  void hashFull(int64_t permille, int64_t nodesPerSecond) override;
  void refutation(Move rootMove, Move reply) override;
  void learningFileNotRead(LearningFileProblem problem, const char* detail, size_t limit) override;

  // The text of the current root line (moves each after a blank).
  const std::string& lineText() const { return lineText_; }
  void setLineText(const std::string& text) { lineText_ = text; }
  const ReportedLine& lastLine() const { return lastLine_; }
  // A blank in place of the last line (a whispering ponder search).
  void blankLastLine();

 private:
  // A thinking line of the current text in the active dialect.
  void printLine(const PvReport& numbers) const;

  std::string lineText_;
  ReportedLine lastLine_;
};

// The one instance, which start-up installs.
ProtocolReporter& protocolReporter();
// The WinBoard score: centipawns, or 32768 minus the mate distance.
int winboardScore(int score);
