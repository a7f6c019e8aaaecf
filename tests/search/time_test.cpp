// Time allocation and the stop decisions, with a frozen clock.
#include "search_fixture.h"

namespace searchtest {
namespace {

using TimeControl = SearchTest;

TEST_F(TimeControl, AllocationTables) {
  // Milliseconds: the tables' rules at the finer grain, over the clock
  // above the reserve (without increment 10 ms a move for the rest of a
  // long game, 1.5 s, or for the moves to the control and ten more).
  struct Case {
    int uci, period, own, inc, togo, fixed;
    TimeAllocation mode;
    int target, max;
  } cases[] = {
      {0, 1000, 600, 0, 0, 0, kAllocateForSearch, 21375, 106875},   // sudden death: 598.5 s / 28, min(5 x 21375, T/5)
      {0, 1000, 600, 5, 0, 0, kAllocateForSearch, 25000, 147500},   // with an increment: 574 s above the reserve
      {0, 40, 600, 0, 40, 0, kAllocateForSearch, 14987, 199833},    // 40 moves in 599.5 s above the reserve
      {0, 40, 600, 2, 3, 0, kAllocateForSearch, 198333, 294500},    // 3 to go: T/2 of 589 s above the reserve
      {0, 40, 10, 0, 1, 0, kAllocateForSearch, 7412, 7912},         // 1 to go: 8T/10 of 9.89 s, below the target
      {0, 40, 10, 0, 10, 0, kAllocateForSearch, 882, 2939},         // a short target (9.8 s / 10): both x 9 / 10
      {0, 40, 600, 0, 40, 5, kAllocateForSearch, 5000, 5000},       // 5 seconds a move
      {0, 40, 600, 0, 40, 0, kAllocateMinimal, 1, 2},               // the minimal times
      {1, 40, 600, 0, 40, 0, kAllocateForSearch, 14687, 199533},    // UCI keeps 300 ms in hand
      {1, 40, 600, 0, 40, 0, kAllocateMinimal, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " " << c.own << " " << c.inc << " " << c.togo << " " << c.fixed);
    game.uciMode = c.uci;
    game.periodMoves[0] = c.period;
    game.movesToGo = c.togo;
    setOwnClock(c.own * 1000LL);
    setIncrement(c.inc * 1000LL);
    setFixedMoveTime(c.fixed * 1000LL);
    useGameRequest();
    allocateTime(c.mode);
    EXPECT_EQ(searchRecord.targetTime, c.target);
    EXPECT_EQ(searchRecord.maxTime, c.max);
  }
  // No moves to go: the previous limit stays.
  game.uciMode = 0;
  game.movesToGo = 0;
  searchRecord.maxTime = 12345;
  setOwnClock(600000);
  setIncrement(0);
  setFixedMoveTime(0);
  useGameRequest();
  allocateTime(kAllocateForSearch);
  EXPECT_EQ(searchRecord.maxTime, 12345);
  EXPECT_EQ(searchRecord.targetTime, 12345 - 500);

  // UCI sudden death to the millisecond.  No allocation goes beyond the
  // clock less what is kept in hand (50 ms and a twentieth), however
  // large the increment; the interface's delay takes neither time below
  // a tenth of a second, and leaves one already below it as it is; a tiny
  // clock moves at once; a move time is honoured as given.
  struct Millis {
    int64_t own, inc, fixed;
    int target, max;
  } millis[] = {
      {10000, 100, 0, 100, 1905},  {800, 100, 0, 50, 75},     {0, 0, 200, 200, 200},
      {30000, 0, 0, 717, 4785},    {500, 1000, 0, 125, 125},  {10000, 12000, 0, 5700, 8700},
      {50, 0, 0, 1, 1},            {10, 0, 0, 1, 1},          {60000, 0, 50, 50, 50},
      {60000, 0, 1, 1, 1},         {5000, 0, 0, 100, 325},
  };
  game.uciMode = 1;
  game.periodMoves[0] = 1000;
  for (const Millis& m : millis) {
    SCOPED_TRACE(testing::Message() << m.own << " " << m.inc << " " << m.fixed);
    setOwnClock(m.own);
    setIncrement(m.inc);
    setFixedMoveTime(m.fixed);
    useGameRequest();
    allocateTime(kAllocateForSearch);
    EXPECT_EQ(searchRecord.targetTime, m.target);
    EXPECT_EQ(searchRecord.maxTime, m.max);
    if (!m.fixed) {
      EXPECT_LE(searchRecord.maxTime, std::max<int64_t>(1, m.own - 50 - m.own / 20));
    }
  }
}

// At a ponder hit outside UCI the time is allocated again from the limits
// then in force, the clock the interface reported while the engine
// pondered: the move gets what a search started on that clock gets, not
// the share of the clock the ponder search began with.  In UCI, whose "go
// ponder" gives the clock, the allocation stays.
TEST_F(TimeControl, APonderHitAllocatesFromTheClockThenInForce) {
  game.periodMoves[0] = 40;
  game.movesToGo = 39;
  setIncrement(0);
  setFixedMoveTime(0);
  for (int uci = 0; uci < 2; ++uci) {
    SCOPED_TRACE(uci ? "UCI" : "WinBoard");
    game.uciMode = uci;
    auto allocatedOn = [](int64_t clock) {
      setOwnClock(clock);
      useGameRequest();
      allocateTime(kAllocateForSearch);
      return std::make_pair(searchRecord.targetTime, searchRecord.maxTime);
    };
    const auto second = allocatedOn(1000);
    game.pondering = 1;
    const auto minute = allocatedOn(60000);
    ASSERT_GT(minute.first, second.second);
    game.pondering = 0;
    setOwnClock(1000);
    setSearchLimits(gameSearchLimits());
    ponderHit(game.clockMillis());
    EXPECT_EQ(std::make_pair(searchRecord.targetTime, searchRecord.maxTime), uci ? minute : second);
    EXPECT_EQ(searchRecord.request.mode, SearchMode::kThink);
  }
}

// An increment game keeps a reserve of a second and five increments: the
// hard limit never takes the clock below it (the increment comes after
// the move), and inside it the engine spends less than the increment, so
// that the clock climbs back.
TEST_F(TimeControl, IncrementGamesKeepAReserve) {
  game.periodMoves[0] = 1000;
  game.movesToGo = 1000;
  setFixedMoveTime(0);
  for (int uci = 0; uci < 2; ++uci) {
    game.uciMode = uci;
    for (int64_t inc : std::vector<int64_t>{100, 1000, 5000}) {
      const int64_t reserve = 1000 + 5 * inc;
      for (int64_t own : std::vector<int64_t>{0, 50, 300, 1000, 1400, 1500, 1550, 3000, 10000, 60000, 600000}) {
        SCOPED_TRACE(testing::Message() << "uci " << uci << " clock " << own << " increment " << inc);
        setOwnClock(own);
        setIncrement(inc);
        useGameRequest();
        allocateTime(kAllocateForSearch);
        const int64_t after = own - searchRecord.maxTime + inc;
        EXPECT_GE(after, std::min(own + inc / 4, reserve));
        EXPECT_LE(searchRecord.targetTime, searchRecord.maxTime);
        if (own <= reserve) {
          EXPECT_LT(searchRecord.maxTime, inc);
        }
      }
    }
  }
  // Far above the reserve the clock is shared out as before, over what
  // lies above it: 10 s + 0.1 s at the start of the game.
  game.uciMode = 0;
  setOwnClock(10000);
  setIncrement(100);
  useGameRequest();
  allocateTime(kAllocateForSearch);
  EXPECT_EQ(searchRecord.targetTime, 8500 / 28 + 90);
  EXPECT_EQ(searchRecord.maxTime, 8500 / 4 + 80);
}

// The allocation over clocks from 50 ms to ten minutes, with and without
// an increment, in sudden death and with moves to go, in both dialects,
// with no cost of a move measured and with costs from nothing to 50 ms.
// Each time is at least a millisecond, the target within the limit and
// the limit within the clock less what is kept in hand (50 ms and a
// twentieth).  Without increment no target is more than the move's share
// of the clock (a 28th, or an equal part of the time to the control), and
// in sudden death no limit more than a fifth of it, nor one that would
// take the clock into the reserve: 150 moves at the measured cost and a
// quarter more.  A dearer move never gives a move more time; with moves to
// go no measured cost gives more than 10 ms a move does, and with an
// increment the measured cost changes nothing.  The interface's delay in
// UCI never gives a move more than the same clock gives in the WinBoard
// dialect: its floor of a tenth of a second is never more than the share.
TEST_F(TimeControl, AllocationOverClocksAndControls) {
  struct Times {
    int64_t target, max;
  };
  constexpr int64_t kUnmeasured = -1;
  auto allocate = [](int uci, int64_t own, int64_t inc, int togo, int64_t costMicros) {
    game.uciMode = uci;
    game.periodMoves[0] = togo ? 40 : 1000;
    game.movesToGo = togo ? togo : 1000;
    // All of it the interface's, the engine's own shortest move nothing.
    game.interfaceCostMeasured = costMicros != kUnmeasured;
    game.interfaceCostMicros = std::max<int64_t>(costMicros, 0);
    game.shortestMoveMeasured = true;
    game.shortestMoveMicros = 0;
    setOwnClock(own);
    setIncrement(inc);
    setFixedMoveTime(0);
    useGameRequest();
    allocateTime(kAllocateForSearch);
    return Times{searchRecord.targetTime, searchRecord.maxTime};
  };
  for (int64_t own : {50, 100, 200, 500, 1000, 2000, 3000, 5000, 10000, 60000, 600000}) {
    for (int64_t inc : {0, 50, 1000}) {
      for (int togo : {0, 40, 10, 2, 1}) {
        Times cheaper[2] = {{INT64_MAX, INT64_MAX}, {INT64_MAX, INT64_MAX}};
        for (int64_t cost : std::vector<int64_t>{kUnmeasured, 0, 500, 2000, 10000, 50000}) {
          SCOPED_TRACE(testing::Message() << "clock " << own << " increment " << inc << " to go " << togo
                                          << " move cost " << cost << " us");
          const Times board = allocate(0, own, inc, togo, cost), uci = allocate(1, own, inc, togo, cost);
          for (int dialect = 0; dialect < 2; ++dialect) {
            const Times& t = dialect ? uci : board;
            EXPECT_GE(t.target, 1);
            EXPECT_LE(t.target, t.max);
            EXPECT_LE(t.max, std::max<int64_t>(1, own - 50 - own / 20));
            if (inc) {
              const Times unmeasured = allocate(dialect, own, inc, togo, kUnmeasured);
              EXPECT_EQ(t.target, unmeasured.target);
              EXPECT_EQ(t.max, unmeasured.max);
              continue;
            }
            EXPECT_LE(t.target, std::max<int64_t>(1, togo ? own / togo : own / 28));
            if (!togo) {
              EXPECT_LE(t.max, std::max<int64_t>(1, own / 5));
              const int64_t reserve = cost == kUnmeasured ? 1500 : 150 * cost * 5 / 4 / 1000;
              if (t.max > 1) {
                EXPECT_GE(own - t.max, reserve);
              }
            }
            if (cost != kUnmeasured) {
              EXPECT_LE(t.target, cheaper[dialect].target);
              EXPECT_LE(t.max, cheaper[dialect].max);
              cheaper[dialect] = t;
            }
            if (togo) {
              const Times unmeasured = allocate(dialect, own, inc, togo, kUnmeasured);
              EXPECT_LE(t.target, unmeasured.target);
              EXPECT_LE(t.max, unmeasured.max);
            }
          }
          EXPECT_LE(uci.target, board.target);
          EXPECT_LE(uci.max, board.max);
        }
      }
    }
  }
}

// Games without increment end with time on the clock however long they
// last, and a short clock is spent on the search.  A game is played on
// the allocation move by move: each move takes its target, twice its
// target (a score that moves) or its hard limit, and never less than the
// engine's own shortest move (the nodes to its first time check, which the
// search reports); the interface costs a move more that the engine never
// sees; the clock is the interface's.  Where the interface reports its
// clock before each move (in the WinBoard dialect to the centisecond, as
// "time" gives it) the engine measures that cost; otherwise it reckons
// with 10 ms a move.  With 10 ms a move, measured or not, in sudden death
// at 3 s and 5 s the engine still has time after 150 moves, and at 40
// moves in 10 s every control is reached with 50 ms, five moves of the
// interface's cost.  A game of 200 moves at 3 s, all but the first 25 at
// the limit (a long game that has run its clock down early), ends with
// time on the clock when a move made at once costs 3 to 4 ms (an idle
// core: 2 ms of the engine's own and 1 to 2 ms of the interface's) and
// when it costs 9 ms (a loaded one, where the engine has half the
// processor: 6 ms of its own, of which its first time check shows only
// half, and 3 ms of the interface's).  Behind an interface that costs 1 or
// 2 ms a move, with 2 ms of the engine's own, a game of 150 moves at 2 s
// and 3 s and one of 200 at 1 s (150 at the limit every move) end with
// time on the clock, and at 40 moves in 10 s every control is reached with
// 50 ms; with 1 ms of the interface's (3 ms a move in all, as xboard on an
// idle core) at 2 s and 3 s at least 60 % of the clock is spent by move 60
// and at 1 s more than a third.
TEST_F(TimeControl, GamesWithoutIncrementEndWithTimeOnTheClock) {
  enum Spend { kTarget, kTwiceTarget, kLimit };
  struct Game {
    int64_t lowest;   // before each control, with moves to go; below zero the game was lost on time
    double usedBy60;  // the share of the starting clock used by move 60
  };
  struct Machine {
    int64_t shortestMove = 1;  // what a move made at once takes the engine (ms)
    int64_t firstCheck = 1;    // what its search reports of it (ms)
    int32_t share = 1000;      // the engine's share of the processor (thousandths)
  };
  const Machine idle{2, 2, 1000};
  auto play = [](int uci, int64_t start, int periodMoves, int moves, Spend spend, int64_t cost, bool reported,
                 Machine machine = {}, int spendFrom = 0) {
    game.interfaceCostMeasured = game.shortestMoveMeasured = false;
    game.interfaceCostSamples = 0;
    game.processorShare = 1000;
    forgetExpectedClock();
    game.uciMode = uci;
    game.periodMoves[0] = periodMoves ? periodMoves : 1000;
    game.movesToGo = game.periodMoves[0];
    setIncrement(0);
    setFixedMoveTime(0);
    int64_t clock = start, lowest = start;
    double usedBy60 = 0;
    for (int move = 0; move < moves && clock >= 0; ++move) {
      if (reported)
        reportOwnClock(uci ? clock : clock / 10 * 10, uci ? kWhite : kEngineClock);
      else
        setOwnClock(clock);
      measureClockReportFor(kWhite);
      useGameRequest();
      allocateTime(kAllocateForSearch);
      const int64_t target = searchRecord.targetTime, limit = searchRecord.maxTime;
      const Spend spent = move < spendFrom ? kLimit : spend;
      const int64_t searched = spent == kTarget ? target : spent == kTwiceTarget ? std::min(2 * target, limit) : limit;
      const int64_t took = std::max(searched, machine.shortestMove);
      setOwnClock(game.ownTimeMillis - took);
      expectOwnClock(kWhite);
      noteShortestMove(machine.firstCheck * 1000, machine.share);
      clock -= took + cost;
      if (move == 59) usedBy60 = double(start - clock) / double(start);
      if (!periodMoves || game.movesToGo == 1) lowest = std::min(lowest, clock);
      if (periodMoves && --game.movesToGo == 0) {
        game.movesToGo = periodMoves;
        clock += start;
        forgetExpectedClock();
      }
    }
    return Game{lowest, usedBy60};
  };
  for (int uci = 0; uci < 2; ++uci) {
    for (bool reported : {false, true}) {
      for (int64_t start : {3000, 5000}) {
        SCOPED_TRACE(testing::Message() << "uci " << uci << " reported " << reported << " sudden death " << start);
        for (Spend spend : {kTarget, kTwiceTarget, kLimit})
          EXPECT_GT(play(uci, start, 0, 150, spend, 10, reported).lowest, 0);
      }
      SCOPED_TRACE(testing::Message() << "uci " << uci << " reported " << reported << " 40 moves in 10 s");
      for (Spend spend : {kTarget, kTwiceTarget, kLimit})
        EXPECT_GE(play(uci, 10000, 40, 200, spend, 10, reported).lowest, 50);
    }
    // A long game at 3 s that spent its clock early: the limit for 25
    // moves, then a move made at once.
    struct LongGame {
      const char* machine;
      int64_t interfaceCost;
      Machine m;
    } longGames[] = {
        {"idle, 1 ms", 1, idle},
        {"idle, 2 ms", 2, idle},
        {"loaded", 3, {6, 3, 500}},
    };
    for (const LongGame& g : longGames) {
      SCOPED_TRACE(testing::Message() << "uci " << uci << " 200 moves at 3 s, " << g.machine);
      EXPECT_GT(play(uci, 3000, 0, 200, kTarget, g.interfaceCost, true, g.m, 25).lowest, 0);
    }
    for (Spend spend : {kTarget, kTwiceTarget, kLimit}) {
      for (int64_t cost : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "uci " << uci << " spend " << spend << ", " << cost << " ms a move");
        for (int64_t start : {2000, 3000}) {
          const Game g = play(uci, start, 0, 150, spend, cost, true, idle);
          if (cost == 1) {
            EXPECT_GE(g.usedBy60, 0.6) << start;
          }
          EXPECT_GT(g.lowest, 0) << start;
        }
        const Game g = play(uci, 1000, 0, spend == kLimit ? 150 : 200, spend, cost, true, idle);
        if (cost == 1) {
          EXPECT_GT(g.usedBy60, 1.0 / 3);
        }
        EXPECT_GT(g.lowest, 0);
        EXPECT_GE(play(uci, 10000, 40, 200, spend, cost, true, idle).lowest, 50);
      }
    }
  }
}

class CheckTime : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    ctx = gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    game.clockStarted = 1;
    searchRecord.searchStart = 100000;
    searchRecord.nextTimeCheck = 0;
    searchRecord.targetTime = 10000;
    searchRecord.maxTime = 100000;
    game.periodMoves[0] = 40;
    searchRecord.searchCount = 2;
    game.lastMoveScore = 0;
    searchRecord.bestScore = 0;
    searchRecord.iterationDepth = 8;
    searchRecord.rootAlpha = 0;
    searchRecord.iterationScore = 50;  // the iteration has a root score
    searchRecord.failLowState = 0;
    searchRecord.rootMoveIndex = 5;
    searchRecord.easyMove = 0;
    ctx->firstMoveGrace = 0;
  }
  // The clock at so many tenths of a second into the search.
  int at(int tenths, TimeCheckCaller caller = kCheckAfterIteration) {
    frozenTick() = searchRecord.searchStart + tenths * 100;
    useGameRequest();
    return checkTime(ctx, caller);
  }
  SearchContext* ctx;
};

TEST_F(CheckTime, HardLimitsAndTheCasesThatNeverStop) {
  searchRecord.targetTime = 500000;  // no soft stop below the hard limit
  EXPECT_EQ(at(999), kTimeGoOn);
  EXPECT_EQ(at(1000), kTimeStopHard);
  setFixedMoveTime(5000);
  searchRecord.maxTime = searchRecord.targetTime = 5000;
  EXPECT_EQ(at(49), kTimeGoOn);
  EXPECT_EQ(at(50), kTimeStopHard);
  setFixedMoveTime(0);
  searchRecord.maxTime = 100000;
  searchRecord.targetTime = 500000;
  for (int* flag : {&game.depthLimit, &game.pondering, &game.analyzing}) {
    *flag = 1;
    EXPECT_EQ(at(5000), kTimeGoOn);
    *flag = 0;
  }
  game.clockStarted = 0;
  EXPECT_EQ(at(5000), kTimeGoOn);
  game.clockStarted = 1;
  // The poll asks only once the next time check has passed.
  searchRecord.nextTimeCheck = searchRecord.searchStart + 500000;
  EXPECT_EQ(at(5000, kCheckFromPolling), kTimeGoOn);
  EXPECT_EQ(at(5001, kCheckFromPolling), kTimeStopHard);
  // Sudden death goes on while e in tenths is below the increment in
  // seconds, but never past the hard limit.
  game.periodMoves[0] = 1000;
  setIncrement(12000);
  searchRecord.maxTime = 5000;
  searchRecord.targetTime = 10;
  EXPECT_EQ(at(10), kTimeGoOn);
  EXPECT_EQ(at(50), kTimeStopHard);
  EXPECT_EQ(at(49), kTimeStopSoft);
  setIncrement(0);
  game.periodMoves[0] = 40;
}

TEST_F(CheckTime, SoftStopsByScoreBand) {
  // Score steady (f = 0): go on while 10e < 7h, stop once e > h.
  EXPECT_EQ(at(69), kTimeGoOn);
  EXPECT_EQ(at(100), kTimeGoOn);
  EXPECT_EQ(at(101), kTimeStopSoft);
  // Fewer than three root moves taken: never a soft stop.
  searchRecord.rootMoveIndex = 2;
  EXPECT_EQ(at(300), kTimeGoOn);
  searchRecord.rootMoveIndex = 5;
  // The first search of a game counts as a score drop of 150: 2h.
  searchRecord.searchCount = 1;
  EXPECT_EQ(at(200), kTimeGoOn);
  EXPECT_EQ(at(201), kTimeStopSoft);
  searchRecord.searchCount = 2;
  // A drop of 1000 below 1500: the fourth range, 8h.
  game.lastMoveScore = 1000;
  EXPECT_EQ(at(590), kTimeGoOn);
  EXPECT_EQ(at(801), kTimeStopSoft);
  // After a fail low with a falling score the search goes on.
  searchRecord.failLowState = 1;
  EXPECT_EQ(at(990), kTimeGoOn);
  searchRecord.failLowState = 0;
  game.lastMoveScore = 0;
  // An easy move may stop at a quarter of a long target.
  searchRecord.easyMove = 1;
  searchRecord.targetTime = 40000;
  EXPECT_EQ(at(99), kTimeGoOn);
  EXPECT_EQ(at(401), kTimeStopSoft);
}

TEST_F(CheckTime, MatesAndTheFirstRootMove) {
  // A mate at least as good as the one found before stops at once.
  searchRecord.mateScoreFound = 65532;
  searchRecord.bestScore = 65532;
  searchRecord.iterationDepth = 3;
  EXPECT_EQ(at(1), kTimeStopMate);
  searchRecord.iterationDepth = 2;
  EXPECT_NE(at(1), 2);
  searchRecord.iterationDepth = 8;
  searchRecord.bestScore = 0;
  searchRecord.mateScoreFound = 0;

  // The first root move without a score: its grace keeps the search on
  // past the soft band, and a ponder hit ends the grace at 3h.
  searchRecord.iterationScore = searchRecord.rootAlpha;
  searchRecord.rootMoveIndex = 1;
  EXPECT_EQ(at(50), kTimeGoOn);  // within the band: grace is set
  EXPECT_EQ(ctx->firstMoveGrace, 1);
  EXPECT_EQ(at(250), kTimeGoOn);
  game.ponderHit = 1;
  EXPECT_EQ(at(300), kTimeGoOn);
  EXPECT_EQ(at(301), kTimeStopSoft);
  game.ponderHit = 0;
  ctx->firstMoveGrace = 0;
  EXPECT_EQ(at(250), kTimeStopSoft);
}

}  // namespace
}  // namespace searchtest
