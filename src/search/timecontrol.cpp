// Time control: the time allocated to a search and the stop decisions of
// the polling and of the iterations.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_margins.h"

namespace {

// What the engine keeps in hand on its clock: a fixed part for the
// interface's reading and writing, and a twentieth of the clock.
int64_t safetyMargin(int64_t clock) { return 50 + clock / 20; }

// The reserve of an increment game: one second and five increments that
// the allocation never plans to spend.  An engine that lives on its
// increment otherwise runs its clock down to a few tenths, where the
// interface's relay delay or one stall of a loaded machine flags it.
int64_t incrementReserve(int64_t increment) { return 1000 + 5 * increment; }

// An interface's delay is kept off both times down to a tenth of a second
// at least, as far as the clock less what is kept in hand allows (inside
// an increment game's reserve, as far as the increment's share): below
// that the move would come before the first iterations have a line.
constexpr int64_t kLeastTimeAfterDelayMillis = 100;

}  // namespace

void allocateTime(TimeAllocation mode) {
  // Milliseconds throughout: the rules of the tenth-of-a-second tables,
  // computed at the finer grain.
  const SearchLimits& limits = searchRecord.request.limits;
  const int64_t t = std::max<int64_t>(limits.clockMillis, 0);
  const int64_t inc = std::max<int64_t>(limits.incrementMillis, 0);
  const int64_t fixed = limits.moveTimeMillis;
  const int togo = limits.movesToGo;
  // With an increment the clock is shared out above the reserve only.
  const int64_t reserve = inc ? incrementReserve(inc) : 0;
  const int64_t usable = std::max<int64_t>(t - reserve, 0);
  int64_t target = 0, maximum = 0;
  if (limits.suddenDeath) {
    if (inc) {
      maximum = usable / 4 + 8 * inc / 10;
      target = usable / 28 + 9 * inc / 10;
    } else {
      target = t / 28;
      maximum = std::min(5 * target, t / 5);
    }
  } else {
    target = (usable + togo * inc) / (togo > 0 ? togo : 1);
    if (togo > 3) maximum = usable / 3;
    else if (togo == 2 || togo == 3) maximum = usable / 2;
    else if (togo == 1) maximum = 8 * usable / 10;
    else maximum = searchRecord.maxTime;  // no moves to go: the previous limit stays
    if (target < 2000) {
      target = target * 9 / 10;
      maximum = maximum * 9 / 10;
    }
  }
  if (maximum < target) target = maximum - 500;
  const bool livesOnIncrement = inc && (t <= reserve || maximum < 3 * inc / 4);
  if (livesOnIncrement) {
    // Inside the reserve, or just above it with almost nothing to share:
    // less than the increment, so that the clock climbs back.
    target = inc / 2;
    maximum = 3 * inc / 4;
  }
  // Never more than the clock holds, less what is kept in hand: on a
  // tiny clock the engine moves at once.
  const int64_t left = t - safetyMargin(t);
  maximum = std::min(maximum, left);
  target = std::min(target, maximum);
  // The interface's own delay.
  if (const int64_t delay = searchRecord.request.guiDelayMillis) {
    const int64_t least = std::min(kLeastTimeAfterDelayMillis, livesOnIncrement ? maximum : left);
    target = std::max(target - delay, least);
    maximum = std::max(maximum - delay, least);
  }
  target = std::max<int64_t>(target, 1);
  maximum = std::max<int64_t>(maximum, 1);
  // A fixed time a move is honoured as given.
  if (fixed > 0) target = maximum = fixed;
  if (mode == kAllocateMinimal) {
    target = 1;
    maximum = 2;
  }
  searchRecord.targetTime = static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX));
  searchRecord.maxTime = static_cast<int32_t>(std::min<int64_t>(maximum, INT32_MAX));
}

namespace {

// The score bands of the time decisions: |score| below 1500, below 3000,
// and above.
int bandOf(int score) {
  int a = std::abs(score);
  return a < 1500 ? 0 : a < 3000 ? 1 : 2;
}

// Soft limits while the search goes on: the column of the band's table
// that the score change f falls in (0: e < 0.7h, 1: e < 10h/7, 2: e < 3h,
// 3: e < 6h).
int softColumn(int band, int f) {
  static const int limits[3][6] = {
      // lo1, hi1, lo2, hi2, lo3, hi3
      {-99, 1200, -249, 1800, -749, 2400},
      {-199, 1800, -499, 2700, -1499, 3600},
      {-399, 3600, -999, 5400, -2999, 7200},
  };
  const int* l = limits[band];
  if (f >= l[0] && f < l[1]) return 0;
  if ((f >= l[1] && f < l[3]) || (f >= l[2] && f < l[0])) return 1;
  if ((f >= l[3] && f < l[5]) || (f >= l[4] && f < l[2])) return 2;
  return 3;
}

bool withinSoftLimit(int column, int64_t e, int64_t h) {
  switch (column) {
    case 0: return 10 * e < 7 * h;
    case 1: return 7 * e < 10 * h;
    case 2: return e < 3 * h;
    default: return e < 6 * h;
  }
}

// Once a root score exists: the multiple of the target time after which
// the search stops (0: never), by the tightest range that holds f.
int stopMultiple(int band, int f) {
  static const int ranges[3][4][2] = {
      {{-99, 1199}, {-249, 1799}, {-749, 2399}, {-1499, 4799}},
      {{-199, 1799}, {-499, 2699}, {-1499, 3599}, {-2999, 7199}},
      {{-399, 3599}, {-999, 5399}, {-2999, 7199}, {-5999, 14399}},
  };
  static const int multiples[4] = {1, 2, 4, 8};
  for (int k = 0; k < 4; ++k)
    if (f >= ranges[band][k][0] && f <= ranges[band][k][1]) return multiples[k];
  return 0;
}

}  // namespace

int checkTime(SearchContext* ctx, TimeCheckCaller caller) {
  // Milliseconds: e elapsed, h the target.
  const SearchRequest& request = searchRecord.request;
  const SearchLimits& limits = request.limits;
  const int64_t now = searchGame().clockMillis();
  if (!limits.clockRunning) return kTimeGoOn;
  if (caller == kCheckFromPolling && now <= searchRecord.nextTimeCheck) return kTimeGoOn;
  if (activeThreads() > 1) {
    // As often as at the tenth-of-a-second grain: after an iteration, and
    // from the polling about twice a second.
    if (caller != kCheckFromPolling) {
      platform::sleepMillis(1);
    } else if (now - threadPool.lastThreadSleep >= 500) {
      threadPool.lastThreadSleep = now;
      platform::sleepMillis(1);
    }
  }
  const int64_t e = now - searchRecord.searchStart;
  const int64_t h = searchRecord.targetTime;
  if (limits.depth || searchPonders()) return kTimeGoOn;
  if (limits.moveTimeMillis > 0) return e >= searchRecord.maxTime ? kTimeStopHard : kTimeGoOn;
  if (e >= searchRecord.maxTime) return kTimeStopHard;
  // Below the limit, sudden death goes on while e in tenths is below the
  // increment in seconds.
  if (limits.firstPeriodSuddenDeath && 10 * e < limits.incrementMillis) return kTimeGoOn;

  searchRecord.nextTimeCheck = now;
  const int d = searchRecord.bestScore;
  int f = d - request.lastMoveScore;
  if (d > kMateBound && f > 10000) f = 0;
  if (f < -100 && request.lastMoveScore == searchSettings().drawScore.load(std::memory_order_relaxed)) f = -150;
  if (f >= 1200 && d == searchSettings().drawScore.load(std::memory_order_relaxed)) f = 0;
  if (request.lastMoveScore == kBookMoveScore || searchRecord.searchCount == 1) f = -150;

  const bool multiPvMode = request.multiPvLines > 1;
  if (searchRecord.iterationDepth > 2 && d > kMateBound && !multiPvMode && d >= searchRecord.mateScoreFound &&
      (searchRecord.mateScoreFound > 0 || searchRecord.iterationDepth >= kMate - std::abs(d) - 3))
    return kTimeStopMate;

  const int band = bandOf(d);
  if (searchRecord.easyMove) {
    if ((h > 10000 && e < h / 4) || (h > 5000 && h <= 10000 && e < h / 2) || (h <= 5000 && e < h)) return kTimeGoOn;
  } else if (withinSoftLimit(softColumn(band, f), e, h)) {
    if (searchRecord.rootMoveIndex == 1) ctx->firstMoveGrace = 1;
    return kTimeGoOn;
  }
  if (searchRecord.rootMoveIndex > 1) ctx->firstMoveGrace = 0;
  // The first iterations take a few milliseconds: no soft stop ends them
  // (the hard limit, within the clock, still does).
  if (searchRecord.iterationDepth <= kUntimedIterations) return kTimeGoOn;

  if (!(searchRecord.iterationScore == searchRecord.rootAlpha && searchRecord.failLowState == 0 &&
        searchRecord.rootMoveIndex == 1)) {
    if (searchRecord.rootMoveIndex < 3 || (searchRecord.failLowState && f < -149)) return kTimeGoOn;
    const int multiple = stopMultiple(band, f);
    return multiple && e > multiple * h ? kTimeStopSoft : kTimeGoOn;
  }
  if (!ctx->firstMoveGrace) return kTimeStopSoft;
  if (!request.ponderHit) return kTimeGoOn;
  return e > 3 * h ? kTimeStopSoft : kTimeGoOn;
}
