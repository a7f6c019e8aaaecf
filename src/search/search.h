// The search: iterative deepening with aspiration windows over a
// fail-hard alpha-beta search with quiescence, principal-variation output,
// pondering and time control.  think is the only way in.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"
#include "search/hash.h"
#include "search/search_inputs.h"
#include "search/search_record.h"
#include "search/search_report.h"
#include "search/search_request.h"

// ------------------------------------------------------------ entry points

// Searches the position of the main context `ctx` as the request asks (the
// root state is ply 1's: the caller sets it up from ply 0's with
// setUpSearchRoot, or plays the expected reply at ply 0 when pondering).
// The line also stays in the context's ply-1 record.
SearchResult think(SearchContext* ctx, const SearchRequest& request);
// Builds and orders the root move list of ctx (ply 1) for `side`; the
// first move of `previousLine` (the previous search's, if any) goes first.
void buildRootMoves(SearchContext* ctx, int side, const PvRecord& previousLine);
// The book's move for `side` at the root of ctx, chosen among the root
// moves (built here) without the learning's preferences; 0 when the book
// has none.
Move bookMoveAtRoot(SearchContext* ctx, int side, const PvRecord& previousLine);

// ------------------------------------------------------------ while it runs

// The caller's input poll runs on the search's main thread, between its
// nodes; these act on the running search.
void requestStop(StopRequest request);
bool stopRequested();
// The expected reply was played (at the tick `now`): the ponder search
// becomes the engine's own search, its move's clock starting then (timed
// by the limits then in force where the request says so); a mate as good
// as the one the last search found ends it at once.
void ponderHit(int64_t now);
// A search with a single legal root move has nothing left to decide past
// its sixth iteration: it ends now.
void endSearchIfSettled();
// New limits for the running search ("sd", "st" while it runs).
void setSearchLimits(const SearchLimits& limits);
SearchProgress searchProgress();

// ------------------------------------------------------------ between searches

// What the search remembers of earlier searches, which a new game or a
// new position makes void.
enum SearchMemory : unsigned {
  kForgetMate = 1,         // the mate the last search found
  kForgetResult = 2,       // the last result's score (and the mate)
  kForgetSearchCount = 4,  // the count of this game's searches
  kForgetMoveChanges = 8,  // the count of new best root moves
};
void forgetEarlierSearches(unsigned what);

int search(SearchContext* ctx, int alpha, int beta, int side, int depth, int ply, bool nullAllowed);
int quiesce(SearchContext* ctx, int alpha, int beta, int side, int qdepth, int ply);
// What isDrawn finds (kNotDrawn is 0, so the result reads as a yes/no).
enum DrawKind {
  kNotDrawn = 0,
  kDrawnByRepetitionOrMaterial = 1,  // a repetition, or too little material to mate
  kDrawnByFiftyMoves = 2,            // the fifty-move rule
};
DrawKind isDrawn(SearchContext* ctx, int ply, int side);
void reportPv(SearchContext* ctx, int side, int score, int bound);

// Time control: the times of a search, or the minimal times.
enum TimeAllocation {
  kAllocateForSearch = 1,
  kAllocateMinimal = 2,  // target 1 ms, limit 2 ms
};
void allocateTime(TimeAllocation mode);
// What checkTime asks for.  The requests of a search add up in
// timeStopRequest: a total of kTimeStopHard or more is a hard stop.  The
// soft requests are acted on (or cleared) as soon as they are added, so
// their total stays a few units: the hard stop's value lies far above
// anything they reach, and a fail high's grace, given below it, never
// outlasts the hard limit.
enum TimeCheck {
  kTimeGoOn = 0,
  kTimeStopSoft = 1,     // the time for the move is used
  kTimeStopMate = 2,     // a mate, found with depth enough to trust it
  kTimeStopHard = 5000,  // the hard limit is reached
};
// Who asks checkTime: the node polling (which looks only once the next
// check is due) or think after an iteration.  The values only tell the two
// apart: any but the polling's 0 would do for the iteration's.
enum TimeCheckCaller {
  kCheckFromPolling = 0,
  kCheckAfterIteration = 999,
};
// A TimeCheck.
int checkTime(SearchContext* ctx, TimeCheckCaller caller);

// The aspiration windows of think.  A window is (alpha, beta) with its
// step.
struct SearchWindow {
  int alpha, beta, step;
};
// The window of a search that starts from the previous search's line.
SearchWindow startWindow(int finalScore);
// Beta raised after the n-th fail high (n from 1) of an iteration.
int widenAfterFailHigh(int beta, int step, int failHighCount);
// Alpha lowered after the n-th fail low (1 or 2) of an iteration.
SearchWindow widenAfterFailLow(SearchWindow window, int failLowCount);
// The window of the next iteration around the value v of the last one.
SearchWindow nextIterationWindow(int v, int previousV);

// ------------------------------------------------------------ root list

inline int rootMoveCount(const SearchContext* ctx) { return ctx->moveListStart[1] - ctx->moveListStart[0]; }
inline Move* rootMoves(SearchContext* ctx) { return ctx->moveStack + ctx->moveListStart[0]; }

// ------------------------------------------------------------ polling, time

// Nodes between two looks at the clock and the input on the main thread:
// few enough that the engine answers and stops within a few milliseconds.
constexpr int32_t kPollNodes = 2048;

// ------------------------------------------------------------ helpers

// Full-width and quiescence nodes of a context.
inline int64_t searchedNodes(const SearchContext* ctx) {
  return ctx->nodes.load(std::memory_order_relaxed) + ctx->quiesceNodes.load(std::memory_order_relaxed);
}
// One more node: only the context's own thread counts its nodes.
inline void countNode(std::atomic<int64_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
// The value of a draw for the side to move.
inline int drawValue(int side) {
  int d = searchSettings().drawScore.load(std::memory_order_relaxed);
  return side == searchRecord.engineSide ? d : -d;
}
