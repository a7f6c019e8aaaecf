// What a running search tells the outside.  The search fills small records
// (depth, score, bound, clock, nodes, the line's text) and hands them to the
// installed reporter; the front end implements it for its dialects and
// writes the protocol text.  The search decides when a line is due; the
// reporter decides how it reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

// How the score of a reported line relates to the true value.
enum class PvBound {
  Exact,
  Lower,  // the root move failed high: the value is at least the score
  Upper,  // the iteration failed low: the value is at most the score
};

// One line of the search: the principal variation found so far.
struct PvReport {
  int depth = 0;
  int seldepth = 0;
  int score = 0;
  PvBound bound = PvBound::Exact;
  int64_t elapsedMillis = 0;  // since the clock started for this move
  int64_t nodes = 0;
  int64_t nodesPerSecond = 0;
  int tablebaseHits = 0;
  // The moves as text: coordinate moves under UCI, numbered SAN otherwise.
  const char* moves = "";
};

// The reporting interface.  Every method of the base does nothing, so a
// search without an installed reporter runs silently.
class SearchReporter {
 public:
  virtual ~SearchReporter() = default;
  // A new best line, a fail high or a fail low of the root.
  virtual void principalVariation(const PvReport& line) { (void)line; }
  // A MultiPV line composed into `text` when it is found; the search keeps
  // the text and hands it back each time the list is printed.
  virtual void composeMultiPvLine(const PvReport& line, char* text, size_t size) {
    (void)line;
    if (size > 0) text[0] = 0;
  }
  // One line of the MultiPV list (index from 1); the list comes in order.
  virtual void multiPvLine(int index, const char* text) { (void)index, (void)text; }
  // The book move a ponder search answers at once (depth 1, score 0).
  virtual void bookMoveLine(const PvReport& line) { (void)line; }
  // An iteration begins.
  virtual void iterationStarted(int depth, int seldepth) { (void)depth, (void)seldepth; }
  // The root move now searched and its place in the root list (from 1).
  virtual void currentRootMove(Move move, int number) { (void)move, (void)number; }
  // The fill of the hash table in permille, once a second.
  virtual void hashFull(int64_t permille, int64_t nodesPerSecond) { (void)permille, (void)nodesPerSecond; }
  // The reply that refuted a root move.
  virtual void refutation(Move rootMove, Move reply) { (void)rootMove, (void)reply; }
  // A note for the user about a file the search reads (the position
  // learning), outside any search.
  virtual void fileNotice(const char* text) { (void)text; }
};

// The reporter the search writes to; never null (nullptr installs the
// silent one).  Installed before a search starts, read by its threads.
void installSearchReporter(SearchReporter* reporter);
SearchReporter& searchReporter();
