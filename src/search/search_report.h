// What a running search tells the outside.  The search hands moves,
// scores and numbers to the installed reporter; the front end implements
// it for its dialects and writes every text.  The search decides when a
// line is due; the reporter decides how it reads, and which of the
// reports its dialect shows at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/context.h"
#include "board/types.h"

// How the score of a reported line relates to the true value.
enum class PvBound {
  Exact,
  Lower,  // the root move failed high: the value is at least the score
  Upper,  // the iteration failed low: the value is at most the score
};

// The numbers of a reported line.
struct PvReport {
  int depth = 0;
  int seldepth = 0;
  int score = 0;
  PvBound bound = PvBound::Exact;
  int64_t elapsedMillis = 0;  // since the move's clock started
  int64_t nodes = 0;
  int64_t nodesPerSecond = 0;
  int tablebaseHits = 0;
};

// Where a reported line starts: the main context at the root, the root
// move not made, and the side to move there.  A reporter that writes the
// moves as SAN makes them at plies 1, 2, ... and takes them back.
struct LineRoot {
  SearchContext* ctx = nullptr;
  int side = 0;
};

// A root move that failed high, announced before it is confirmed.
struct FailHighReport {
  PvReport numbers;  // of the announcement (the score shown as a bound)
  int score = 0;     // the move's value
  Move rootMove = 0;
  Move reply = 0;  // the first reply searched to it (0: none yet)
  // One line at a time (no MultiPV list), and the announcement is due.
  bool singleLine = true;
  bool shown = false;
};

// Why the position learning file was not read whole.
enum class LearningFileProblem {
  kNotRegular,  // not a regular file: not read
  kUnreadable,  // could not be read (detail: the system's reason)
  kTooLarge,    // larger than `limit` bytes: the rest is ignored
};

// The reporting interface.  Every method of the base does nothing, so a
// search without an installed reporter runs silently.
class SearchReporter {
 public:
  virtual ~SearchReporter() = default;
  // A new best line of the root, exactly scored: moves[1 .. length] of
  // `line`.  `shown`: the line is due on its own; otherwise it is kept as
  // the current line (a MultiPV list shows it, or it is too young).
  virtual void bestLine(const PvReport& numbers, const LineRoot& root, const PvRecord& line, bool shown) {
    (void)numbers, (void)root, (void)line, (void)shown;
  }
  // A root move failed high; the line in force is kept until the move is
  // confirmed or refuted.
  virtual void rootFailHigh(const FailHighReport& report, const LineRoot& root) { (void)report, (void)root; }
  // The announced move was refuted: the line kept before it, `line`, is
  // the current line again (`shown`: printed again with the refuting
  // value).
  virtual void failHighRefuted(const PvReport& numbers, const LineRoot& root, const PvRecord& line, bool shown) {
    (void)numbers, (void)root, (void)line, (void)shown;
  }
  // The iteration failed low: the current line, `line`, with its upper
  // bound.
  virtual void failLow(const PvReport& numbers, const LineRoot& root, const PvRecord& line) {
    (void)numbers, (void)root, (void)line;
  }
  // One line of the MultiPV list (index from 1), with the numbers it had
  // when it was found; the list comes in order.
  virtual void multiPvLine(int index, const PvReport& numbers, const PvRecord& line) {
    (void)index, (void)numbers, (void)line;
  }
  // The book move a ponder search answers at once (depth 1, score 0).
  virtual void bookMoveLine(const PvReport& numbers, Move move) { (void)numbers, (void)move; }
  // An iteration beyond the sixth begins.
  virtual void iterationStarted(int depth, int seldepth) { (void)depth, (void)seldepth; }
  // The root move now searched and its place in the root list (from 1).
  virtual void currentRootMove(Move move, int number) { (void)move, (void)number; }
  // The fill of the hash table in permille, once a second.
  virtual void hashFull(int64_t permille, int64_t nodesPerSecond) { (void)permille, (void)nodesPerSecond; }
  // The reply that refuted a root move.
  virtual void refutation(Move rootMove, Move reply) { (void)rootMove, (void)reply; }
  // The position learning file ("pos.lrn") could not be read whole, when
  // the tables were emptied (said once a run).
  virtual void learningFileNotRead(LearningFileProblem problem, const char* detail, size_t limit) {
    (void)problem, (void)detail, (void)limit;
  }
};

// The reporter the search writes to; never null (nullptr installs the
// silent one).  Installed before a search starts, read by its threads.
void installSearchReporter(SearchReporter* reporter);
SearchReporter& searchReporter();
