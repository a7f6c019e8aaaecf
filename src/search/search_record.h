// The record of the running (or last) search: its request, stop and abort
// flags, the root move list's data and windows, its results, the clock and
// input polling state, and the lines it reports.  One instance,
// searchRecord; the search owns it.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"
#include "board/scores.h"
#include "search/search_margins.h"
#include "search/search_report.h"
#include "search/search_request.h"

constexpr int kMaxRootMoves = 256;
constexpr int kMultiPvLines = 20;

// A line of the MultiPV list: the moves from the root move on, and the
// numbers it had when it was found (shown again, unchanged, each time the
// list is).
struct MultiPvLine {
  PvReport numbers;
  PvRecord line;
};

struct SearchRecord {
  // The request of the running (or last) search.  Its mode, ponder hit and
  // limits change while the search runs (ponderHit, setSearchLimits): only
  // the main search thread reads those; the helper thread reads only what
  // stays as asked.
  SearchRequest request;
  // The main context the running (or last) search works on.
  SearchContext* rootContext = nullptr;

  // ---------------------------------------------------------- stop state
  std::atomic<int32_t> abortSearch{0};
  // The requests of a search add up here: a total of kTimeStopHard or
  // more is a hard stop.
  std::atomic<int32_t> timeStopRequest{0};
  int32_t rootResultReady = 0;
  int32_t failHighPending = 0;
  int32_t pvReported = 0;
  // Set while think runs (commands that rewrite the tables or the position
  // must not run then).
  std::atomic<int32_t> searchRunning{0};
  // The search ended itself (clock, mate found) rather than being stopped
  // from outside.
  int32_t selfStopped = 0;

  // ---------------------------------------------------------- root, window
  int32_t iterationDepth = 1;
  int32_t rootAlpha = -kInfinity, rootBeta = kInfinity;
  int32_t iterationScore = -kInfinity;
  int32_t failLowState = 0, failHighState = 0;
  int32_t windowStep = kAspirationStep;
  int32_t rootMoveIndex = 0;
  int32_t rootMovePosition = 0;
  int32_t bestMoveChanges = 0;
  int32_t easyMove = 0;
  int32_t rootMoveScores[kMaxRootMoves] = {};
  int32_t rootMoveSearched[kMaxRootMoves] = {};
  int64_t rootMoveStartNodes[kMaxRootMoves] = {};
  // The side the engine plays in the running (or last) search.
  int32_t engineSide = 1;

  // ---------------------------------------------------------- results
  int32_t resultScore = 0;
  int32_t mateScoreFound = 0;
  int32_t bestScore = kNoBestScore;
  int32_t cpuUsagePercent = 0;
  int32_t searchCount = 0;

  // ---------------------------------------------------------- polling, time
  // Clock ticks in milliseconds: the move's clock started (a ponder hit
  // restarts it), the search started, it ended.
  int64_t clockStart = 0, searchStart = 0, searchEnd = 0;
  int32_t inputPending = 0;
  int64_t nextTimeCheck = 0;
  // Milliseconds from the search's start to its first time check with a
  // root result, the earliest the clock could end it: what a move made at
  // once takes (-1: none yet, or the search did not run from its start as
  // the engine's own).
  int64_t firstCheckElapsed = -1;
  // The main thread's share of the processor over the iterations
  // (thousandths; -1: not known).
  int32_t processorShare = -1;
  int32_t targetTime = 1, maxTime = 2;
  int32_t hashfullPollCount = 0;

  // ---------------------------------------------------------- line output
  // The line in force before an announced fail high, kept until the move
  // is confirmed or refuted.
  PvRecord savedPv{};
  // The first reply searched to the current root move (0: none yet).
  Move replyMove = 0;
  // The root move of the last current-move report that was due and its
  // place in the root list (0: none yet), and the tick a report was last
  // made.
  Move currmoveMove = 0;
  int32_t currmoveNumber = 0;
  int64_t lastCurrmoveTick = 0;
  // The MultiPV lines of the running iteration, best first, at most one
  // for each root move (multiPvReported of them; the root gives its moves
  // the full window until the list is full, then searches each against
  // the last line's score).
  int32_t multiPvReported = 0;
  MultiPvLine multiPvList[kMultiPvLines] = {};
  // The list shown when the running iteration began: its lines stand in
  // for the root moves that the iteration has not reached yet.
  int32_t previousMultiPvCount = 0;
  MultiPvLine previousMultiPvList[kMultiPvLines] = {};
  // A MultiPV list has been shown in this search: from then on every
  // change is shown, so that the lines an interface holds are the list.
  bool multiPvShown = false;

  // Back to the state of a program that has not searched yet (the atomics
  // make the record not assignable; tests start each case from here).
  void reset();
};

extern SearchRecord searchRecord;
