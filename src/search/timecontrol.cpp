// Time control: the time allocated to a search and the stop decisions of
// the polling and of the iterations.  Times are milliseconds throughout;
// the rules were made for a clock of tenths of a second and are computed
// here at the finer grain.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "search/parallel.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_margins.h"

namespace {

// ------------------------------------------------------------ what is kept in hand

// What the engine keeps in hand on its clock: a fixed part for the
// interface's reading and writing, and a twentieth of the clock, so that
// no move spends the clock to its end.
constexpr int64_t kHandMillis = 50;
constexpr int64_t kHandClockParts = 20;
int64_t safetyMargin(int64_t clock) { return kHandMillis + clock / kHandClockParts; }

// The reserve of an increment game: one second and five increments that
// the allocation never plans to spend.  An engine that lives on its
// increment otherwise runs its clock down to a few tenths, where the
// interface's relay delay or one stall of a loaded machine flags it.
constexpr int64_t kReserveMillis = 1000;
constexpr int64_t kReserveIncrements = 5;
int64_t incrementReserve(int64_t increment) { return kReserveMillis + kReserveIncrements * increment; }

// The reserve of a game without increment pays, for each move still to
// come, what a move made at once costs on the interface's clock: the
// engine's own shortest move (its search's set-up and the nodes to the
// first time check, a millisecond or two on an idle core and several on a
// loaded one) and what the interface costs beyond the engine's own time
// (an adapter's relay, its reading and writing, process switches on a
// loaded machine), as the front end measures them, with room for their
// spread.  A quick interface on an idle core thus leaves a short clock to
// the search, and a slow one or a busy core keeps more in hand.  Until a
// cost is measured a move costs 10 ms (10 to 30 ms is common behind an
// adapter).  In sudden death the moves to come are the rest of
// a long game, which may last 150 moves more (at 10 ms a move a second and
// a half); with moves to go they are the moves to the control and ten
// more, for a count of moves that is off and for the last moves before
// the control, which may take half and eight tenths of what is left.
// There the clock comes back at the control and the reserve is small, so
// a measured cost only ever adds to the 10 ms a move: the last move before
// the control keeps a tenth of a second for a stall of the machine.  No
// allocation plans to spend the reserve: on a clock down to it the engine
// moves at once, and what is left pays for the moves to come.
constexpr int64_t kLongGameMovesLeft = 150;
constexpr int64_t kMovesToGoSlack = 10;
int64_t costPerMoveMicros(int64_t measuredMicros) {
  return measuredMicros < 0 ? kUnmeasuredMoveCostMicros : measuredMicros;
}
int64_t interfaceReserve(const SearchLimits& limits) {
  const int64_t cost = costPerMoveMicros(limits.moveCostMicros);
  if (limits.suddenDeath) return kLongGameMovesLeft * cost / 1000;
  const int64_t moves = std::clamp<int64_t>(limits.movesToGo, 0, kLongGameMovesLeft) + kMovesToGoSlack;
  return moves * std::max(cost, kUnmeasuredMoveCostMicros) / 1000;
}

// An interface's delay is kept off both times down to a tenth of a second
// at least; a time that is already shorter stays as it is, so that the
// floor never gives a move more than the rules gave it: below a tenth the
// move would come before the first iterations have a line.
constexpr int64_t kLeastTimeAfterDelayMillis = 100;
int64_t withoutDelay(int64_t time, int64_t delay) {
  return std::max(time - delay, std::min(time, kLeastTimeAfterDelayMillis));
}

// ------------------------------------------------------------ sudden death

// A move's share is a 28th of what is left above the reserve: that part
// then shrinks by a constant factor, so it never runs out, and the forty
// moves of a long game take about three quarters of it.  A hard move may
// take five shares, but never more than a fifth of it: no single move can
// cost the game.
constexpr int64_t kSuddenDeathShareParts = 28;
constexpr int64_t kSuddenDeathHardShares = 5;
constexpr int64_t kSuddenDeathHardClockParts = 5;
// With an increment the share adds nine tenths of it and the limit a
// quarter of the clock and eight tenths of it: the tenth or two left over
// pay for the interface's time, so the clock does not sink move by move.
constexpr int64_t kIncrementShareTenths = 9;
constexpr int64_t kIncrementHardClockParts = 4;
constexpr int64_t kIncrementHardTenths = 8;

// ------------------------------------------------------------ moves to the control

// The share is an equal part of the time to the control; one move may
// take a third of the clock with more than three moves to go, half with
// two or three, eight tenths with the last: the fewer moves are left, the
// less a hard one can cost the others.
constexpr int kManyMovesToGo = 3;
constexpr int64_t kManyMovesHardClockParts = 3;
constexpr int64_t kFewMovesHardClockParts = 2;
constexpr int64_t kLastMoveHardTenths = 8;
// Below two seconds a move, both times lose a tenth: the interface's
// reading and writing are a larger part of a short move.
constexpr int64_t kShortShareMillis = 2000;
constexpr int64_t kShortShareTenths = 9;

// A limit below the share (a short clock with few moves to go): the
// target half a second below it, so that the soft stops come first.
constexpr int64_t kTargetBelowLimitMillis = 500;

// Inside the reserve, or just above it with almost nothing to share: half
// the increment for the move and three quarters at most, less than comes
// back, so that the clock climbs again.
int64_t reserveTarget(int64_t increment) { return increment / 2; }
int64_t reserveLimit(int64_t increment) { return 3 * increment / 4; }

}  // namespace

void allocateTime(TimeAllocation mode) {
  const SearchLimits& limits = searchRecord.request.limits;
  const int64_t clock = std::max<int64_t>(limits.clockMillis, 0);
  const int64_t increment = std::max<int64_t>(limits.incrementMillis, 0);
  const int64_t moveTime = limits.moveTimeMillis;
  const int movesToGo = limits.movesToGo;
  // The clock is shared out above the reserve only.
  const int64_t reserve = increment ? incrementReserve(increment) : interfaceReserve(limits);
  const int64_t usable = std::max<int64_t>(clock - reserve, 0);
  int64_t target = 0, maximum = 0;
  if (limits.suddenDeath) {
    if (increment) {
      maximum = usable / kIncrementHardClockParts + kIncrementHardTenths * increment / 10;
      target = usable / kSuddenDeathShareParts + kIncrementShareTenths * increment / 10;
    } else {
      target = usable / kSuddenDeathShareParts;
      maximum = std::min(kSuddenDeathHardShares * target, usable / kSuddenDeathHardClockParts);
    }
  } else {
    target = (usable + movesToGo * increment) / (movesToGo > 0 ? movesToGo : 1);
    if (movesToGo > kManyMovesToGo) maximum = usable / kManyMovesHardClockParts;
    else if (movesToGo >= 2) maximum = usable / kFewMovesHardClockParts;
    else if (movesToGo == 1) maximum = kLastMoveHardTenths * usable / 10;
    else maximum = searchRecord.maxTime;  // no moves to go: the previous limit stays
    if (target < kShortShareMillis) {
      target = target * kShortShareTenths / 10;
      maximum = maximum * kShortShareTenths / 10;
    }
  }
  if (maximum < target) target = maximum - kTargetBelowLimitMillis;
  const bool livesOnIncrement = increment && (clock <= reserve || maximum < reserveLimit(increment));
  if (livesOnIncrement) {
    target = reserveTarget(increment);
    maximum = reserveLimit(increment);
  }
  // Never more than the clock holds, less what is kept in hand: on a
  // tiny clock the engine moves at once.
  const int64_t left = clock - safetyMargin(clock);
  maximum = std::min(maximum, left);
  target = std::min(target, maximum);
  // The interface's own delay.
  if (const int64_t delay = searchRecord.request.guiDelayMillis) {
    target = withoutDelay(target, delay);
    maximum = withoutDelay(maximum, delay);
  }
  target = std::max<int64_t>(target, 1);
  maximum = std::max<int64_t>(maximum, 1);
  // A fixed time a move is honoured as given.
  if (moveTime > 0) target = maximum = moveTime;
  if (mode == kAllocateMinimal) {
    target = 1;
    maximum = 2;
  }
  searchRecord.targetTime = static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX));
  searchRecord.maxTime = static_cast<int32_t>(std::min<int64_t>(maximum, INT32_MAX));
}

namespace {

// ------------------------------------------------------------ before the score is weighed

// A search on the clock takes the helper thread once it has run the
// first of these times, unless its hard limit is within the second: a move
// made at once (about a millisecond, a few where the core is shared) is
// over or stopping by then, and the helper's start, which on a shared core
// can cost a time slice, never comes out of it.
//
// The main thread never sleeps to let the helper have the processor: a
// waiting thread gives it up by itself, and where the core is shared a
// sleep of a millisecond can last a time slice, which the clock pays and
// which the main thread's measured share of the processor then counts
// against every move.
constexpr int64_t kHelperThreadAfterMillis = 5;
constexpr int64_t kNoHelperBeforeLimitMillis = 10;

// Where the first period is sudden death, only the hard limit stops the
// search before a tenth of the increment has passed: that much comes back
// with the move.
constexpr int64_t kIncrementPartsAlwaysSearched = 10;

// ------------------------------------------------------------ the score's change

// A rise of more than ten pawns into a mate is no change to weigh: the
// game is won, and the mate stop below decides.
constexpr int kMateRiseIgnored = 10000;
// Where the last score says nothing (a book move, the first search of
// the game, or a draw score that the search now falls more than a tenth
// of a pawn below) the change counts as a small drop: the move gets a
// little more than a steady score's time.
constexpr int kUnknownChange = -150;
constexpr int kFallBelowDrawScore = -100;
// A rise of 1.2 pawns or more to the draw score is the draw found, not a
// gain: the change counts as none.
constexpr int kRiseToDrawIgnored = 1200;

// ------------------------------------------------------------ the mate stop

// A mate score stops the search from the third iteration on when it is as
// good as the mate the last search found, or, with none found, once the
// iteration is within three plies of the mate's length (the extensions
// see the rest).
constexpr int kMateStopAfterIteration = 2;
constexpr int kMateLengthPliesUnseen = 3;

// ------------------------------------------------------------ the score bands

// The bands of the root score: level (below a pawn and a half), clear
// (below three pawns) and decided.  The more decided the game, the larger
// a change must be to matter, so the ranges below widen band by band.
constexpr int kLevelBandLimit = 1500;
constexpr int kClearBandLimit = 3000;
constexpr int kBands = 3;
int bandOf(int score) {
  const int size = std::abs(score);
  return size < kLevelBandLimit ? 0 : size < kClearBandLimit ? 1 : 2;
}

// Four nested ranges of the score's change per band, low <= change <
// high, from the narrowest: a steady score, a moderate change, a large
// one, a very large one.  Drops weigh more than rises of the same size
// (a drop is a threat found, and more time may find the way out).
struct ChangeRange {
  int low, high;
};
constexpr int kChangeRanges = 4;
constexpr ChangeRange kChangeRange[kBands][kChangeRanges] = {
    {{-99, 1200}, {-249, 1800}, {-749, 2400}, {-1499, 4800}},
    {{-199, 1800}, {-499, 2700}, {-1499, 3600}, {-2999, 7200}},
    {{-399, 3600}, {-999, 5400}, {-2999, 7200}, {-5999, 14400}},
};
// The narrowest of the first `ranges` ranges of the band that holds the
// change; `ranges` when none does.
int changeRangeOf(int band, int change, int ranges) {
  for (int k = 0; k < ranges; ++k)
    if (change >= kChangeRange[band][k].low && change < kChangeRange[band][k].high) return k;
  return ranges;
}

// While the root score is settling: the search goes on while the elapsed
// time is below 0.7, 10/7, 3 or 6 targets, by the range of the change (a
// change beyond the third range gets the most).
bool withinSoftLimit(int range, int64_t elapsed, int64_t target) {
  switch (range) {
    case 0: return 10 * elapsed < 7 * target;
    case 1: return 7 * elapsed < 10 * target;
    case 2: return elapsed < 3 * target;
    default: return elapsed < 6 * target;
  }
}

// With an easy move the search goes on for a quarter of a target above
// ten seconds, half of one above five seconds, the whole target below.
constexpr int64_t kEasyLongTargetMillis = 10000;
constexpr int64_t kEasyMediumTargetMillis = 5000;
bool withinEasyMoveLimit(int64_t elapsed, int64_t target) {
  if (target > kEasyLongTargetMillis) return elapsed < target / 4;
  if (target > kEasyMediumTargetMillis) return elapsed < target / 2;
  return elapsed < target;
}

// Once a root score exists: the multiple of the target after which the
// search stops, 1, 2, 4 or 8 by the range of the change; 0 (never)
// beyond the fourth range.
int stopMultiple(int band, int change) {
  const int range = changeRangeOf(band, change, kChangeRanges);
  return range < kChangeRanges ? 1 << range : 0;
}
// The first root moves are searched to the end before a soft stop: the
// second may still take the first's place.
constexpr int kRootMovesBeforeSoftStop = 3;
// After a ponder hit the first root move gets at most three targets.
constexpr int64_t kPonderHitFirstMoveTargets = 3;

}  // namespace

int checkTime(SearchContext* ctx, TimeCheckCaller caller) {
  const SearchRequest& request = searchRecord.request;
  const SearchLimits& limits = request.limits;
  const int64_t now = searchGame().clockMillis();
  // Before the game's clocks run only a fixed time for the move stops the
  // search.
  if (!clockCanEndSearch(limits)) return kTimeGoOn;
  if (caller == kCheckFromPolling && now <= searchRecord.nextTimeCheck) return kTimeGoOn;
  const int64_t elapsed = now - searchRecord.searchStart;
  const bool timed = !(limits.depth || searchPonders());
  if (elapsed >= kHelperThreadAfterMillis && !(timed && elapsed + kNoHelperBeforeLimitMillis >= searchRecord.maxTime))
    wakeSearchThreads();
  const int64_t target = searchRecord.targetTime;
  if (!timed) return kTimeGoOn;
  if (limits.moveTimeMillis > 0) return elapsed >= searchRecord.maxTime ? kTimeStopHard : kTimeGoOn;
  if (elapsed >= searchRecord.maxTime) return kTimeStopHard;
  if (limits.firstPeriodSuddenDeath && kIncrementPartsAlwaysSearched * elapsed < limits.incrementMillis)
    return kTimeGoOn;

  searchRecord.nextTimeCheck = now;
  const int score = searchRecord.bestScore;
  const int drawScore = searchSettings().drawScore.load(std::memory_order_relaxed);
  // The score's change since the last move (below zero: a drop).
  int change = score - request.lastMoveScore;
  if (score > kMateBound && change > kMateRiseIgnored) change = 0;
  if (change < kFallBelowDrawScore && request.lastMoveScore == drawScore) change = kUnknownChange;
  if (change >= kRiseToDrawIgnored && score == drawScore) change = 0;
  if (request.lastMoveScore == kBookMoveScore || searchRecord.searchCount == 1) change = kUnknownChange;

  const bool multiPvMode = request.multiPvLines > 1;
  if (searchRecord.iterationDepth > kMateStopAfterIteration && score > kMateBound && !multiPvMode &&
      score >= searchRecord.mateScoreFound &&
      (searchRecord.mateScoreFound > 0 ||
       searchRecord.iterationDepth >= kMate - std::abs(score) - kMateLengthPliesUnseen))
    return kTimeStopMate;

  // The first root move's grace belongs to the search: with two threads
  // the poll that asks may run in a split block, which starts without it.
  SearchContext* root = searchRecord.rootContext ? searchRecord.rootContext : ctx;
  const int band = bandOf(score);
  if (searchRecord.easyMove) {
    if (withinEasyMoveLimit(elapsed, target)) return kTimeGoOn;
  } else if (withinSoftLimit(changeRangeOf(band, change, kChangeRanges - 1), elapsed, target)) {
    if (searchRecord.rootMoveIndex == 1) root->firstMoveGrace = 1;
    return kTimeGoOn;
  }
  if (searchRecord.rootMoveIndex > 1) root->firstMoveGrace = 0;
  // The first iterations take a few milliseconds: no soft stop ends them
  // (the hard limit, within the clock, still does).
  if (searchRecord.iterationDepth <= kUntimedIterations) return kTimeGoOn;

  if (!(searchRecord.iterationScore == searchRecord.rootAlpha && searchRecord.failLowState == 0 &&
        searchRecord.rootMoveIndex == 1)) {
    // A fail low with the score falling goes on: more time may find the
    // way out.
    const bool fallingAfterFailLow = searchRecord.failLowState && change <= kUnknownChange;
    if (searchRecord.rootMoveIndex < kRootMovesBeforeSoftStop || fallingAfterFailLow) return kTimeGoOn;
    const int multiple = stopMultiple(band, change);
    return multiple && elapsed > multiple * target ? kTimeStopSoft : kTimeGoOn;
  }
  if (!root->firstMoveGrace) return kTimeStopSoft;
  if (!request.ponderHit) return kTimeGoOn;
  return elapsed > kPonderHitFirstMoveTargets * target ? kTimeStopSoft : kTimeGoOn;
}
