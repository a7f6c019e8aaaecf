// Time allocation and the stop decisions, with a frozen clock.
#include "search_fixture.h"

namespace searchtest {
namespace {

using TimeControl = SearchTest;

TEST_F(TimeControl, AllocationTables) {
  // Milliseconds: the tables' rules at the finer grain.
  struct Case {
    int uci, period, own, inc, togo, fixed;
    TimeAllocation mode;
    int target, max;
  } cases[] = {
      {0, 1000, 600, 0, 0, 0, kAllocateForSearch, 21428, 107140},   // sudden death: min(5 x 21428, 120000)
      {0, 1000, 600, 5, 0, 0, kAllocateForSearch, 25000, 147500},   // with an increment: 574 s above the reserve
      {0, 40, 600, 0, 40, 0, kAllocateForSearch, 15000, 200000},    // 40 moves in 600 seconds
      {0, 40, 600, 2, 3, 0, kAllocateForSearch, 198333, 294500},    // 3 to go: T/2 of 589 s above the reserve
      {0, 40, 10, 0, 1, 0, kAllocateForSearch, 7500, 8000},         // 1 to go: 8T/10, below the target
      {0, 40, 10, 0, 10, 0, kAllocateForSearch, 900, 2999},         // a short target: both x 9 / 10
      {0, 40, 600, 0, 40, 5, kAllocateForSearch, 5000, 5000},       // 5 seconds a move
      {0, 40, 600, 0, 40, 0, kAllocateMinimal, 1, 2},               // the minimal times
      {1, 40, 600, 0, 40, 0, kAllocateForSearch, 14700, 199700},    // UCI keeps 300 ms in hand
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
  // a tenth of a second (inside the reserve, below the increment's share);
  // a tiny clock moves at once; a move time is honoured as given.
  struct Millis {
    int64_t own, inc, fixed;
    int target, max;
  } millis[] = {
      {10000, 100, 0, 100, 1905},  {800, 100, 0, 75, 75},     {0, 0, 200, 200, 200},
      {30000, 0, 0, 771, 5055},    {500, 1000, 0, 125, 125},  {10000, 12000, 0, 5700, 8700},
      {50, 0, 0, 1, 1},            {10, 0, 0, 1, 1},          {60000, 0, 50, 50, 50},
      {60000, 0, 1, 1, 1},         {5000, 0, 0, 100, 590},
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
