// The command interpreter in the process: the ordered table with its
// matching rules, shadowings and busy results, the UCI option and "go"
// conversions, and the settings file at start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/output.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

namespace fs = std::filesystem;

std::string output;
void capture(const char* text) { output += text; }

// A scripted standard input for commands that read their value from it.
std::string script;
bool scriptAvailable() { return true; }
int scriptRead(char* buffer, int size) {
  int n = static_cast<int>(script.size()) < size ? static_cast<int>(script.size()) : size;
  script.copy(buffer, static_cast<size_t>(n));
  script.erase(0, static_cast<size_t>(n));
  return n;
}

// Each case starts from a program just started outside UCI in a folder of
// its own holding only a settings file.
struct Interpreter : ::testing::Test {
  fs::path previous, dir;
  void SetUp() override {
    previous = fs::current_path();
    dir = fs::temp_directory_path() / ("tolvane-commands-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    std::ofstream("deeptolvane7wb.res") << "HASH 100\r\nCONTEMPT 5\nTBCACHE 32\n";
    edition = Edition::DeepTolvane7;
    game = GameState{};
    settings = Settings{};
    searchRecord.reset();
    boardState.reset();
    evaluationState.resetAdjustments();
    game.uciMode = 0;
    setProtocolWriter(capture);
    engineInit();
    output.clear();
    script.clear();
    setInputSource({scriptAvailable, scriptRead});
  }
  void TearDown() override {
    resetInput();
    fs::current_path(previous);
    fs::remove_all(dir);
  }
  int run(const char* line) {
    char buffer[kCommandLineSize];
    std::snprintf(buffer, sizeof buffer, "%s", line);
    return executeCommandLine(&mainContext(), buffer);
  }
};

TEST_F(Interpreter, SettingsFileAtStartUp) {
  // HASH 100 megabytes: exponent 19; the pawn hash at most 2^17.
  EXPECT_EQ(settings.hashSetting, 19);
  EXPECT_EQ(evaluationState.pawnHashEntries, 131072);
  EXPECT_EQ(settings.drawScore.load(), 19);
  EXPECT_EQ(evaluationState.drawOfferWindow, 69);
  // No tablebases registered: the cache size falls to 0.
  EXPECT_EQ(settings.tablebaseMaxMen, 0);
  EXPECT_EQ(settings.tablebaseCacheBytes, 0);
}

TEST_F(Interpreter, MatchingShadowingAndResults) {
  struct Case {
    const char* line;
    int uci;
    int busy;  // 0 idle, 1 thinking
    int result;
    std::function<bool()> check;
  } cases[] = {
      {"b", 0, 0, kHandled, [] { return boardState.sideToMove == kBlack; }},
      {"white", 0, 0, kHandled, [] { return boardState.sideToMove == kWhite; }},
      {"ba=3000", 0, 0, kHandled, [] { return evaluationState.lazyMarginBase == 3000; }},
      {"bail/2600", 0, 0, kHandled, [] { return evaluationState.lazyMarginBase == 2600; }},
      {"bail 3000", 0, 0, kNotACommand, [] { return evaluationState.lazyMarginBase == 2600; }},  // longer than the word
      {"h", 0, 0, kHandled, nullptr},                                            // "his"
      {"hash 16", 0, 0, kNotACommand, nullptr},
      {"hash=15", 0, 0, kHandled, [] { return settings.hashSetting == 15 && hashTables.hashEntries == 32768; }},
      {"hashe=12", 0, 0, kHandled, [] { return evaluationState.pawnHashEntries == 4096; }},
      {"hash=15", 0, 1, kRefused, nullptr},
      {"hashmem 16", 0, 0, kHandled,
       [] { return settings.hashSetting == 16 && evaluationState.pawnHashEntries == 65536; }},
      {"new", 0, 1, kRestarted, nullptr},
      {"xscore", 0, 1, kRefused, nullptr},
      {"score", 0, 1, kRefused, nullptr},
      {"bk", 0, 1, kRefused, nullptr},
      {"go", 0, 0, kNotACommand, nullptr},
      {"random", 0, 0, kNotACommand, nullptr},
      {"exit", 0, 0, kHandled, nullptr},
      {"draw", 0, 0, kHandled, [] { return settings.drawOfferCount == 6; }},  // the WinBoard offer only sets settings
      {"draw 4 30", 0, 0, kHandled, [] { return settings.drawOfferCount == 4 && settings.drawOfferMinMove == 30; }},
      {"otime 500", 0, 0, kHandled, [] { return game.opponentTime == 5; }},
      {"stop", 0, 0, kHandled, [] { return game.fixedMoveTime == 0 && game.depthLimit == 0; }},  // taken by "st"
      {"sd 7", 0, 0, kHandled, [] { return game.depthLimit == 7 && game.fixedMoveTime == 0; }},
      {"threads 8", 0, 0, kHandled, [] { return settings.threadCount == 2; }},
      {"threads 0", 0, 0, kHandled, [] { return settings.threadCount == 1; }},
      {"threads 2", 0, 1, kRestarted, [] { return settings.threadCount == 1; }},
      {"sep 4", 0, 0, kHandled, [] { return settings.minSplitDepth == 4; }},
      {"contempt 2", 0, 0, kHandled,
       [] { return settings.drawScore.load() == -11 && evaluationState.drawOfferWindow == 69; }},
      {"bookpath /tmp/books/main", 0, 0, kHandled, [] { return !std::strcmp(settings.bookPath, "/tmp/books/main"); }},
      {"tbc=16", 0, 0, kHandled, [] { return settings.tablebaseCacheBytes == 16777216; }},
      {"tbdir /nonexistent", 0, 0, kHandled, [] { return settings.tablebaseCacheBytes == 0; }},
      {"tbdir /nonexistent", 0, 1, kRefused, nullptr},
      {"isready", 0, 0, kNotACommand, nullptr},  // a UCI row
      {"position startpos", 0, 0, kNotACommand, nullptr},
      {"hint", 0, 0, kHandled, nullptr},
      {"m e2e4z", 0, 0, kHandled, [] { return output.find("weight letter") != std::string::npos; }},
      {"move e2e4", 0, 0, kHandled, nullptr},  // "m" takes every line starting with m
      {"gotom=1", 0, 1, kRefused, nullptr},
      {"back", 0, 0, kRefused, nullptr},  // nothing to take back
  };
  for (const Case& c : cases) {
    game.uciMode = c.uci;
    game.thinking = c.busy;
    output.clear();
    EXPECT_EQ(run(c.line), c.result) << c.line;
    game.thinking = 0;
    if (c.check) {
      EXPECT_TRUE(c.check()) << c.line;
    }
  }
  // A whole-word command without a joined value takes the next input word.
  script = "2750\n";
  EXPECT_EQ(run("bail"), kHandled);
  EXPECT_EQ(evaluationState.lazyMarginBase, 2750);
  // "exit" during analysis ends the analysis.
  game.analyzing = 1;
  EXPECT_EQ(run("exit"), kNotACommand);
  game.analyzing = 0;
  game.xboardMode = 1;
  EXPECT_EQ(run("random"), kHandled);
  EXPECT_EQ(run("time 30000"), kHandled);
  EXPECT_EQ(game.ownTime, 300);
}

TEST_F(Interpreter, ConsoleTimeControls) {
  struct Case {
    const char* line;
    int moves, seconds, increment;
  } cases[] = {{"time 40/120", 40, 7200, 0},
               {"time wgame/5", 1000, 300, 0},
               {"time 40/2:00", 40, 7200, 0},
               {"time 40/5/0/0/3", 40, 300, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), kHandled) << c.line;
    EXPECT_EQ(game.periodMoves[0], c.moves) << c.line;
    EXPECT_EQ(game.periodTime[0], c.seconds) << c.line;
    EXPECT_EQ(game.increment, c.increment) << c.line;
    EXPECT_EQ(game.ownTime, c.seconds) << c.line;
    EXPECT_EQ(game.movesToGo, c.moves) << c.line;
  }
  game.thinking = 1;
  EXPECT_EQ(run("time 40/120"), kRefused);
  game.thinking = 0;
  // "level": 40 moves in 5 minutes repeating; sudden death in 2:30 + 5.
  EXPECT_EQ(run("level 40 5 0"), kHandled);
  EXPECT_EQ(game.periodMoves[0], 40);
  EXPECT_EQ(game.periodTime[0], 300);
  EXPECT_EQ(game.periodMoves[1], 40);
  EXPECT_EQ(game.periodTime[1], 300);
  EXPECT_NE(output.find("40 moves in 5 minutes.\n"), std::string::npos);
  output.clear();
  EXPECT_EQ(run("level 0 2:30 5"), kHandled);
  EXPECT_EQ(game.periodMoves[0], 1000);
  EXPECT_EQ(game.periodTime[0], 150);
  EXPECT_EQ(game.increment, 5);
  EXPECT_EQ(output, "Game in 2 minutes and 30 seconds.\nincrement is 5 seconds.\n");
  EXPECT_EQ(game.incrementMillis, 5000);
  // WinBoard increments may have a fractional part.
  EXPECT_EQ(run("level 0 0:10 0.1"), kHandled);
  EXPECT_EQ(game.periodTime[0], 10);
  EXPECT_EQ(game.incrementMillis, 100);
  EXPECT_EQ(game.ownTimeMillis, 10000);
}

// The moves to the control at a side's move, as the interface counts them
// by the game's numbers: the periods of "level 3" end with moves 3, 6, 9,
// ...; a console "time" period repeats itself; three periods run in turn,
// the last repeating; the rest of the game counts down without end; a
// period of one move is never counted down.
TEST_F(Interpreter, TheMovesToTheControlFollowTheGamesNumbers) {
  struct Case {
    int32_t periods[3];
    int64_t move;
    int32_t period, toGo;
  } cases[] = {
      {{3, 3, 0}, 1, 0, 3},         {{3, 3, 0}, 3, 0, 1},         {{3, 3, 0}, 4, 1, 3},
      {{3, 3, 0}, 6, 1, 1},         {{3, 3, 0}, 7, 1, 3},         {{3, 3, 0}, 9, 1, 1},
      {{40, 40, 0}, 40, 0, 1},      {{40, 40, 0}, 41, 1, 40},     {{40, 40, 0}, 80, 1, 1},
      {{40, 40, 0}, 100000, 1, 1},  {{40, 40, 0}, 100001, 1, 40}, {{60, 0, 0}, 60, 0, 1},
      {{60, 0, 0}, 61, 0, 60},      {{60, 0, 0}, 150, 0, 31},     {{40, 20, 10}, 41, 1, 20},
      {{40, 20, 10}, 60, 1, 1},     {{40, 20, 10}, 61, 2, 10},    {{40, 20, 10}, 71, 2, 10},
      {{40, 20, 10}, 75, 2, 6},     {{1000, 0, 0}, 1, 0, 1000},   {{1000, 0, 0}, 8, 0, 993},
      {{1, 40, 0}, 50, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.periods[0] << " " << c.periods[1] << " " << c.periods[2] << ", move "
                                    << c.move);
    const ClockPeriod at = clockPeriodAtMove(c.periods, c.move);
    EXPECT_EQ(at.period, c.period);
    EXPECT_EQ(at.movesToGo, c.toGo);
  }
  // After a set-up each side counts its own moves: with Black to move at
  // 6, Black's 6th is the last before the control of "level 3" and
  // White's 7th has three to go; a move later Black's 7th has three too.
  // With White to move at 8 both sides have two to go.
  SearchContext* ctx = &mainContext();
  ASSERT_EQ(run("level 3 5 0"), kHandled);
  ASSERT_EQ(run("setboard rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 6"), kHandled);
  EXPECT_EQ(game.movesToGo, 1);  // the side to move's
  EXPECT_EQ(clockMoveNumberOf(kBlack), 6);
  EXPECT_EQ(clockMoveNumberOf(kWhite), 7);
  countClockPeriodsFor(kWhite);
  EXPECT_EQ(game.currentPeriod, 1);
  EXPECT_EQ(game.movesToGo, 3);
  countClockPeriodsFor(kBlack);
  EXPECT_EQ(game.movesToGo, 1);
  playRecordedMove(ctx, parseCoordinateMove(ctx, "e7e5", 0, kBlack, false), kBlack);
  boardState.sideToMove = kWhite;
  ++game.moveNumber;
  EXPECT_EQ(game.moveNumber, 2);  // the engine's own count starts at 1 after a set-up
  EXPECT_EQ(clockMoveNumberOf(kWhite), 7);
  EXPECT_EQ(clockMoveNumberOf(kBlack), 7);
  countClockPeriodsFor(kBlack);
  EXPECT_EQ(game.movesToGo, 3);
  ASSERT_EQ(run("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 8"), kHandled);
  EXPECT_EQ(game.movesToGo, 2);
  EXPECT_EQ(clockMoveNumberOf(kWhite), 8);
  EXPECT_EQ(clockMoveNumberOf(kBlack), 8);
  countClockPeriodsFor(kBlack);
  EXPECT_EQ(game.movesToGo, 2);
  // From the start both sides count from move 1.
  ASSERT_EQ(run("new"), kRestarted);
  EXPECT_EQ(clockMoveNumberOf(kWhite), 1);
  EXPECT_EQ(clockMoveNumberOf(kBlack), 1);
  countClockPeriodsFor(kBlack);
  EXPECT_EQ(game.currentPeriod, 0);
  EXPECT_EQ(game.movesToGo, 3);
}

TEST_F(Interpreter, UciOptionsAndGo) {
  game.uciMode = 1;
  struct Case {
    const char* line;
    std::function<bool()> check;
  } cases[] = {
      {"setoption name MultiPV value 25", [] { return settings.multiPv == 1; }},
      {"setoption name MultiPV value 3", [] { return settings.multiPv == 3; }},
      {"setoption name Threads value 8", [] { return settings.threadCount == 2; }},
      {"setoption name Style value Gambit", [] { return evaluationState.materialWeight == 16; }},
      {"setoption name Style value 0", [] { return evaluationState.materialWeight == 18; }},
      {"setoption name Contempt factor value 5", [] { return settings.drawScore.load() == 19; }},
      {"setoption name Hash value 100", [] { return settings.hashSetting == 19; }},
      {"setoption name PawnStructure value 500", [] { return evaluationWeight(kWeightPawnStructure) == 200; }},
      {"setoption name Use Learning value false", [] { return game.learningEnabled == 0; }},
      {"setoption name Use Learning value true", [] { return game.learningEnabled == 1; }},
      {"setoption name Ponder value false", [] { return game.ponderAllowed == 0; }},
      {"setoption name NalimovPath value /opt/tb", [] { return !std::strcmp(settings.tablebasePath, "/opt/tb"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), kHandled) << c.line;
    EXPECT_TRUE(c.check()) << c.line;
  }
  settings.multiPv = 1;
  EXPECT_EQ(run("setoption name OwnBook value false"), kHandled);
  EXPECT_EQ(book.ownBookEnabled, 0);
  EXPECT_EQ(run("setoption name OwnBook value true"), kHandled);
  EXPECT_EQ(book.ownBookEnabled, 1);

  boardState.sideToMove = kWhite;
  game.ponderAllowed = 0;
  EXPECT_EQ(run("go wtime 60000 btime 50000"), kNotACommand);  // starts the engine's turn
  EXPECT_EQ(game.ownTime, 60);
  EXPECT_EQ(game.opponentTime, 50);
  EXPECT_EQ(game.periodMoves[0], 1000);
  EXPECT_EQ(game.movesToGo, 1000);
  EXPECT_EQ(game.increment, 0);
  run("go wtime 60000 btime 50000 winc 1000 binc 2000");
  EXPECT_EQ(game.increment, 1);
  boardState.sideToMove = kBlack;
  run("go wtime 60000 btime 50000 winc 1000 binc 2000");
  EXPECT_EQ(game.increment, 2);
  EXPECT_EQ(game.ownTime, 50);
  run("go wtime 60000 btime 50000 movestogo 20");
  EXPECT_EQ(game.movesToGo, 20);
  EXPECT_EQ(game.periodMoves[0], 40);
  run("go searchmoves e2e4 infinite");
  EXPECT_EQ(game.movesToGo, 3);
  EXPECT_EQ(game.ownTime, 864000);
  run("go depth 9 nodes 5000 movetime 1500");  // an unknown word does not end the line
  EXPECT_EQ(game.fixedMoveTime, 1);
  EXPECT_EQ(game.fixedMoveTimeMillis, 1500);
  EXPECT_EQ(game.depthLimit, 0);
  game.ponderAllowed = 1;
  EXPECT_EQ(run("go depth 3"), kHandled);
  game.ponderAllowed = 0;
  EXPECT_EQ(run("stop"), kHandled);  // nothing to stop: ignored
  game.thinking = 1;
  // Commands that rebuild what the search reads wait for its end.
  for (const char* line : {"setoption name Hash value 64", "setoption name Attack value 120", "hashmem 64", "go depth 3",
                           "analyze", "me2e4t", "position startpos"})
    EXPECT_EQ(run(line), kRefused) << line;
  EXPECT_EQ(run("stop"), kNotACommand);
  EXPECT_TRUE(stopRequested());
  game.thinking = 0;
  boardState.sideToMove = kWhite;

  // "position startpos" with one move (28 characters) starts a new game; a
  // longer line continues it.
  EXPECT_EQ(run("position startpos moves e2e4"), kHandled);
  EXPECT_EQ(boardState.sideToMove, kBlack);
  EXPECT_EQ(mainContext().positionLineLength, 28);
  EXPECT_EQ(run("position startpos moves e2e4 e7e5 g1f3"), kHandled);
  EXPECT_EQ(boardState.sideToMove, kBlack);
  EXPECT_EQ(game.moveNumber, 2);
  // A refused FEN leaves the board as it was.
  EXPECT_EQ(run("position fen 8/8/8/8/8/8/8/8 w - - 0 1"), kHandled);
  EXPECT_NE(output.find("info string position:"), std::string::npos);
  EXPECT_EQ(mainContext().pos.board[F3], kKnight);
  // "position" while the engine thinks does not touch the board.
  game.thinking = 1;
  EXPECT_EQ(run("position startpos"), kRefused);
  game.thinking = 0;
  EXPECT_EQ(mainContext().pos.board[F3], kKnight);
}

// The clock an interface reports ("time" in centiseconds, UCI "wtime" or
// "btime" of the side to move) measures what the engine's last move cost
// it beyond the engine's own time: the clock expected after the move less
// the one reported, the mean of the first sixteen measures and then a
// sixteenth of the way each move.  A clock credited by more than a
// centisecond measures nothing, a loss above a tenth of a second counts
// as a tenth, and a report with no clock expected, or of the other side
// (in UCI the side to move, in WinBoard the side the engine searches
// next), leaves the measure as it was; a new game and a new level expect
// no clock.  The search is handed what a move made at once costs, with a
// quarter more for its spread: the measure, never below zero (before the
// first, none), and the engine's own 2 ms until its own is measured.
TEST_F(Interpreter, ClockReportsMeasureTheInterfacesCost) {
  struct Case {
    int uci, side, next;  // the dialect, the side of the clock expected, the side that searches next
    int64_t expected;     // the clock expected (below zero: none)
    const char* report;   // the interface's line
    int64_t costMicros;   // the measure after it
  } cases[] = {
      {0, kWhite, kWhite, 2990, "time 298", 10000},  // the first measure is taken as it is
      {0, kBlack, kBlack, 2970, "time 297", 5000},   // the mean of two
      {0, kWhite, kBlack, 2000, "time 100", 5000},   // the other side's clock: nothing measured
      {0, kBlack, kWhite, 2000, "time 100", 5000},
      {0, kWhite, kWhite, 1000, "time 300", 5000},   // credited: nothing measured
      {0, kWhite, kWhite, 2000, "time 201", 0},      // a centisecond above counts
      {0, kWhite, kWhite, -1, "time 50", 0},         // no clock expected
      {0, kWhite, kWhite, 2000, "time 100", 25000},  // a stall counts as a tenth
      {1, kWhite, kWhite, 1500, "go wtime 1496 btime 900", 20800},
      {1, kWhite, kBlack, 1500, "go wtime 900 btime 1496", 20800},  // not the clock expected
      {1, kBlack, kBlack, 1500, "go wtime 900 btime 1496", 18000},
  };
  EXPECT_EQ(gameSearchLimits().moveCostMicros, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    game.uciMode = c.uci;
    game.xboardMode = !c.uci;
    game.ponderAllowed = 0;
    boardState.sideToMove = c.next;
    forgetExpectedClock();
    if (c.expected >= 0) {
      setOwnClock(c.expected);
      expectOwnClock(c.side);
    }
    const int64_t before = game.interfaceCostMicros;
    run(c.report);
    if (!c.uci) {
      // Nothing is measured before the engine's next search shows its side.
      EXPECT_EQ(game.interfaceCostMicros, before);
      measureClockReportFor(c.next);
    }
    EXPECT_EQ(game.interfaceCostMicros, c.costMicros);
    EXPECT_EQ(gameSearchLimits().moveCostMicros, (2000 + c.costMicros) * 5 / 4);
  }
  EXPECT_EQ(game.ownTimeMillis, 1496);  // the reported clock is the engine's
  // A measure below zero reaches the search as no cost of the interface.
  game.uciMode = 0;
  game.xboardMode = 1;
  setOwnClock(1000);
  expectOwnClock(kWhite);
  game.interfaceCostMicros = 0;
  run("time 101");
  measureClockReportFor(kWhite);
  EXPECT_EQ(game.interfaceCostMicros, -1428);
  EXPECT_EQ(gameSearchLimits().moveCostMicros, 2500);
  // A new level and a new game expect no clock.
  for (const char* line : {"level 0 0:03 0", "new"}) {
    SCOPED_TRACE(line);
    setOwnClock(1000);
    expectOwnClock(kWhite);
    run(line);
    run("time 10");
    measureClockReportFor(kWhite);
    EXPECT_EQ(game.interfaceCostMicros, -1428);
  }
}

// What a move made at once takes the engine, as its searches report it,
// is the rest of the cost: the first report is taken as it is, a longer
// one moves the measure a quarter of the way and a shorter one a
// sixteenth, each held to 1 to 100 ms.  A processor shared with another
// process stretches the whole cost by the engine's share (a quarter of
// the way each search, a quarter at least); a search too short to tell
// leaves the share as it was.  With the interface's part measured the
// search is handed the whole with a quarter more for its spread; before,
// the engine's own part and 8 ms for the interface's, 10 ms at least.
TEST_F(Interpreter, TheEnginesShortestMoveAndItsShareOfTheProcessor) {
  struct Step {
    int64_t shortestMicros;
    int32_t share;
    int64_t ownMicros;  // the measure after it
    int32_t shareAfter;
    int64_t costMicros;  // what the search is handed (interface: 1 ms)
  } steps[] = {
      {3000, -1, 3000, 1000, 5000},      // the first, as it is
      {7000, -1, 4000, 1000, 6250},      // longer: a quarter of the way
      {1000, -1, 3813, 1000, 6016},      // shorter: a sixteenth
      {200, -1, 3638, 1000, 5797},       // held to a millisecond
      {-1, 500, 3638, 875, 6625},        // a shared processor
      {-1, -1, 3638, 875, 6625},         // too short to tell
      {500000, 0, 27728, 657, 54657},    // held to 100 ms; the share falls a quarter of the way
  };
  EXPECT_EQ(gameSearchLimits().moveCostMicros, -1);
  noteShortestMove(1000, -1);
  EXPECT_EQ(gameSearchLimits().moveCostMicros, 10000);
  game.shortestMoveMeasured = false;
  noteShortestMove(3000, 500);
  EXPECT_EQ(gameSearchLimits().moveCostMicros, (3000 + 8000) * 1000 / 875);
  game.shortestMoveMeasured = false;
  game.processorShare = 1000;
  game.interfaceCostMeasured = true;
  game.interfaceCostMicros = 1000;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.shortestMicros << " us, share " << s.share);
    noteShortestMove(s.shortestMicros, s.share);
    EXPECT_EQ(game.shortestMoveMicros, s.ownMicros);
    EXPECT_EQ(game.processorShare, s.shareAfter);
    EXPECT_EQ(gameSearchLimits().moveCostMicros, s.costMicros);
  }
  for (int i = 0; i < 20; ++i) noteShortestMove(-1, 0);
  EXPECT_EQ(gameSearchLimits().moveCostMicros, (27728 + 1000) * 4 * 5 / 4);
}

}  // namespace

namespace {

// A depth from a "go" line is that line's own: the next "go" drops it.  A
// fresh game has no such depth, so the next "go" keeps one set since.
TEST_F(Interpreter, AFreshGameForgetsTheGoLinesDepth) {
  const GameState kept = game;
  game.uciMode = 1;
  game.ponderAllowed = 0;
  boardState.sideToMove = kWhite;
  run("go depth 3");
  EXPECT_EQ(game.depthLimit, 3);
  run("go wtime 60000 btime 50000");
  EXPECT_EQ(game.depthLimit, 0);
  run("go depth 3");
  game = GameState{};
  game.uciMode = 1;
  game.ponderAllowed = 0;
  game.depthLimit = 5;
  run("go wtime 60000 btime 50000");
  EXPECT_EQ(game.depthLimit, 5);
  game = kept;
}

TEST_F(Interpreter, ResignAndDrawDecisions) {
  game.xboardMode = 1;
  SearchContext* ctx = &mainContext();
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/8/8/8/4P3/3QK3 w - - 0 1"));
  settings.resignThreshold = 7;
  settings.resignCount = 6;
  game.increment = 0;
  game.opponentTime = 100;
  game.resignStreak = game.drawOfferStreak = 0;
  settings.drawOfferCount = 6;
  settings.drawOfferMinMove = 50;
  settings.drawScore = -31;
  evaluationState.drawOfferWindow = 50;
  game.moveNumber = 10;
  for (int i = 0; i < 5; ++i) resignOrOfferDraw(ctx, -8000, kWhite);
  EXPECT_EQ(output, "");
  resignOrOfferDraw(ctx, -8000, kWhite);  // the sixth bad score in a row
  EXPECT_EQ(output, "0-1 {White resigns}\n");
  EXPECT_EQ(game.gameOver, 1);
  EXPECT_EQ(game.forceMode, 1);
  game.gameOver = game.forceMode = 0;
  // Not with little time left on the opponent's clock and no increment.
  output.clear();
  game.resignStreak = 0;
  game.opponentTime = 20;
  for (int i = 0; i < 8; ++i) resignOrOfferDraw(ctx, -8000, kBlack);
  EXPECT_EQ(output, "");
  // A draw offer after six moves inside the window from move 50 on.
  game.opponentTime = 100;
  game.moveNumber = 50;
  for (int i = 0; i < 5; ++i) resignOrOfferDraw(ctx, 40, kWhite);
  EXPECT_EQ(output, "");
  resignOrOfferDraw(ctx, 40, kWhite);
  EXPECT_EQ(output, "offer draw\n");
  // Fifty moves: a claimable draw is offered and ends the game after a move.
  output.clear();
  ctx->plyState[0].halfmoveClock = 100;
  EXPECT_TRUE(drawnGameEnd(ctx, kWhite));
  EXPECT_EQ(output, "1/2-1/2 {50 moves rule}\n");
  output.clear();
  resignOrOfferDraw(ctx, 0, kWhite);
  EXPECT_EQ(output, "offer draw\n");
  game.xboardMode = 0;
  output.clear();
  EXPECT_TRUE(drawnGameEnd(ctx, kWhite));
  EXPECT_EQ(output, "Game is a draw. 50 move rule.\n");
}

}  // namespace

namespace {

TEST_F(Interpreter, PositionLearningWrittenAndReloaded) {
  SearchContext* ctx = &mainContext();
  game.learningEnabled = 1;
  ASSERT_TRUE(parseFen(&mainContext(), "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
  std::remove("pos.lrn");
  // A searched position's entry goes to "pos.lrn" ...
  ctx->currentMove[1] = makeMoveWord(F1, B5, kBishop);
  ctx->pvArray[2].length = 0;
  storeHashCutoff(ctx, 1, 7, kWhite, 1234);
  HashEntry stored = readHashEntry(*depthPreferredEntry(kWhite, ctx->pos.hashKey));
  appendPositionLearning(ctx, kWhite);
  std::ifstream in("pos.lrn");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "1 " + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(ctx->pos.hashKey))) + " " +
                      std::to_string(static_cast<int64_t>(stored.word0)) + " " +
                      std::to_string(static_cast<int64_t>(stored.word1)));
  // ... and comes back into fresh tables at the next clear.
  ASSERT_EQ(run("hash=14"), kHandled);
  EXPECT_EQ(readHashEntry(*depthPreferredEntry(kWhite, ctx->pos.hashKey)).word1, 0u);
  clearHash();
  HashEntry back = readHashEntry(*depthPreferredEntry(kWhite, ctx->pos.hashKey));
  EXPECT_EQ(back.word0, stored.word0);
  EXPECT_EQ(back.word1, stored.word1);
  std::remove("pos.lrn");
}

TEST_F(Interpreter, UciNewGameFoldsLearningAndForgetsTheGame) {
  game.uciMode = 1;
  SearchContext* ctx = &mainContext();
  ASSERT_EQ(run("position startpos moves e2e4 e7e5 g1f3 b8c6"), kHandled);
  EXPECT_EQ(ctx->gameKeyCount, 2);  // restarted by the pawn moves
  book.learnCount = 0;
  book.playedBookCount = 0;
  recordPlayedBookMove(0x1234u, E2, E4);
  game.finalScore = 5000;
  EXPECT_EQ(run("ucinewgame"), kRestarted);
  EXPECT_EQ(ctx->gameKeyCount, 0);  // the start position alone
  EXPECT_EQ(ctx->gameKeys[0], ctx->pos.hashKey);
  EXPECT_EQ(game.moveNumber, 1);
  ASSERT_EQ(book.learnCount, 1);  // the game's book move was learnt as a win
  EXPECT_EQ(book.learnTable[0].score, 1);
  EXPECT_EQ(book.playedBookCount, 0);
  game.thinking = 1;
  EXPECT_EQ(run("ucinewgame"), kRestarted);  // busy: nothing changes
  game.thinking = 0;
}

TEST_F(Interpreter, OlderEditionsTexts) {
  edition = Edition::Tolvane4;
  EXPECT_EQ(run("level 40 5 0"), kHandled);
  EXPECT_EQ(output, "40 moves/5 minutes primary time control\n40 moves/5 minutes secondary time control\n");
  output.clear();
  EXPECT_EQ(run("level 0 10 3"), kHandled);
  EXPECT_EQ(output, "Game/10 minutes primary time control\nincrement 3 seconds.\n");
  // Words this build lacks are no commands; "history" replaces "his".
  EXPECT_EQ(run("learning 0"), kNotACommand);
  EXPECT_EQ(run("history"), kHandled);
  EXPECT_EQ(run("uci"), kNotACommand);
  edition = Edition::Tolvane6;
  EXPECT_EQ(run("threads 2"), kNotACommand);
  EXPECT_EQ(run("nulldepth=3"), kHandled);
  EXPECT_EQ(settings.nullDepth, 3);
  settings.nullDepth = 2;
  edition = Edition::DeepTolvane7;
}

}  // namespace

namespace {

// Everything a take-back must put back as it was: the board with its keys,
// castling rights, en passant square and halfmove clock, the side to move
// and the game key history that the repetition test reads.
struct GameMoment {
  Position pos;
  PlyState ply;
  int side;
  std::vector<uint64_t> keys, whiteKeys, blackKeys;

  static GameMoment now() {
    const SearchContext& ctx = mainContext();
    auto list = [](const uint64_t* keys, int last) { return std::vector<uint64_t>(keys, keys + last + 1); };
    return {ctx.pos,
            ctx.plyState[0],
            boardState.sideToMove,
            list(ctx.gameKeys, ctx.gameKeyCount),
            list(ctx.sideGameKeys[kWhite], ctx.sideGameKeyCount[kWhite]),
            list(ctx.sideGameKeys[kBlack], ctx.sideGameKeyCount[kBlack])};
  }
  bool operator==(const GameMoment& o) const {
    return positionsEqual(pos, o.pos) && pos.hashKey == o.pos.hashKey && ply.enPassantSquare == o.ply.enPassantSquare &&
           ply.whiteCastling == o.ply.whiteCastling && ply.blackCastling == o.ply.blackCastling &&
           ply.halfmoveClock == o.ply.halfmoveClock && side == o.side && keys == o.keys && whiteKeys == o.whiteKeys &&
           blackKeys == o.blackKeys;
  }
};

// Each take-back makes the game exactly what it was before the half-move
// taken back (hash key included), whatever changed the side to move in
// between; a step forward replays it; past the start nothing is taken.
TEST_F(Interpreter, TakeBacksPutTheGameBackExactly) {
  for (Edition e : {Edition::DeepTolvane7, Edition::Tolvane4}) {  // one key list, and one per side
    edition = e;
    SearchContext* ctx = &mainContext();
    const std::string fen = "r3k2r/2pppppp/8/8/1p3p2/8/P1PPPPPP/RN2K2R w KQkq - 0 1";
    if (e == Edition::Tolvane4) {
      script = fen + "\n";  // this build reads the position from the next line
      ASSERT_EQ(run("setboard"), kHandled);
    } else {
      ASSERT_EQ(run(("setboard " + fen).c_str()), kHandled);
    }
    // Double steps that give en passant squares (one is taken, one is
    // handed away), both castlings, a capture that promotes, and the move
    // handed to each side once.
    const char* steps[] = {"a2a4", "b4a3", "e1g1", "e8c8", "e2e4", "white", "h2h3",
                           "a3a2", "g1h1", "a2b1q", "black", "b1a1"};
    std::vector<GameMoment> beforeEachMove;
    for (const char* step : steps) {
      SCOPED_TRACE(step);
      if (!std::strcmp(step, "white") || !std::strcmp(step, "black")) {
        ASSERT_EQ(run(step), kHandled);
        continue;
      }
      const int side = boardState.sideToMove;
      const Move m = parseCoordinateMove(ctx, step, 0, side, false);
      ASSERT_NE(m, 0u);
      beforeEachMove.push_back(GameMoment::now());
      playRecordedMove(ctx, m, side);
      boardState.sideToMove = side ^ 1;
      if (boardState.sideToMove == kWhite) ++game.moveNumber;
    }
    EXPECT_EQ(ctx->plyState[0].enPassantSquare, 0);
    const GameMoment end = GameMoment::now();
    // One half-move, then two at once, then one at a time to the start.
    ASSERT_EQ(run("undo"), kHandled);
    EXPECT_TRUE(GameMoment::now() == beforeEachMove[9]);
    ASSERT_EQ(run("remove"), kHandled);
    EXPECT_TRUE(GameMoment::now() == beforeEachMove[7]);
    for (int i = 6; i >= 0; --i) {
      ASSERT_EQ(run("back"), kHandled) << i;
      EXPECT_TRUE(GameMoment::now() == beforeEachMove[static_cast<size_t>(i)]) << i;
      EXPECT_TRUE(boardConsistent(ctx)) << i;
    }
    output.clear();
    EXPECT_EQ(run("undo"), kRefused);
    EXPECT_EQ(output, "undo: no move to take back\n");
    EXPECT_TRUE(GameMoment::now() == beforeEachMove[0]);
    for (size_t i = 1; i < beforeEachMove.size(); ++i) {
      ASSERT_EQ(run("forw"), kHandled);
      EXPECT_TRUE(GameMoment::now() == beforeEachMove[i]) << i;
    }
    ASSERT_EQ(run("forw"), kHandled);
    EXPECT_TRUE(GameMoment::now() == end);
  }
  edition = Edition::DeepTolvane7;
}

// An interface that changes mode sends "black" and "white" around it: the
// move handed straight back leaves the position as it was, its en passant
// capture included, and no step to take back.
// After a take-back the time control no longer weighs the next score
// against the score of the engine's move that went: the change is
// unknown until the engine's next move.  The score itself stays (the
// oldest build's draw answer reads it).
TEST_F(Interpreter, ATakeBackLeavesTheTimeControlNoLastScoreToWeighAgainst) {
  SearchContext* ctx = &mainContext();
  ASSERT_EQ(run("new"), kRestarted);
  noteMoveScore(kWhite, 1920);
  EXPECT_EQ(gameSearchRequest(kWhite).lastMoveScore, 1920);
  for (const char* step : {"e2e4", "e7e5"}) {
    const int side = boardState.sideToMove;
    playRecordedMove(ctx, parseCoordinateMove(ctx, step, 0, side, false), side);
    boardState.sideToMove = side ^ 1;
  }
  EXPECT_EQ(gameSearchRequest(kWhite).lastMoveScore, 1920);
  ASSERT_EQ(run("undo"), kHandled);
  EXPECT_EQ(gameSearchRequest(kWhite).lastMoveScore, kBookMoveScore);
  EXPECT_EQ(game.lastMoveScore, 1920);
  ASSERT_EQ(run("new"), kRestarted);
  EXPECT_EQ(gameSearchRequest(kWhite).lastMoveScore, kBookMoveScore);
  noteMoveScore(kWhite, 300);
  EXPECT_EQ(gameSearchRequest(kWhite).lastMoveScore, 300);
}

// An engine that plays both sides in turn weighs each side's search
// against that side's own last move, never against the other side's score
// (of the opposite sign: a fall of twice the score, which had sent the
// search to its hard limit), and centres its first window on it.  A side
// with no move of its own yet starts as a fresh engine would: change
// unknown, without the other side's line.  The last move's score,
// whichever side played it, stays the game's for the book's learning and
// the draw answer.
TEST_F(Interpreter, EachSidesSearchWeighsItsScoreAgainstItsOwnSidesLastMove) {
  ASSERT_EQ(run("new"), kRestarted);
  game.gamePv.depth = 5;
  game.gamePv.length = 3;
  for (int side : {kWhite, kBlack}) {
    EXPECT_EQ(gameSearchRequest(side).lastMoveScore, kBookMoveScore);
    EXPECT_EQ(gameSearchRequest(side).startLine.depth, 5);
  }
  noteMoveScore(kWhite, 540);
  EXPECT_EQ(gameSearchRequest(kWhite).lastMoveScore, 540);
  EXPECT_EQ(gameSearchRequest(kWhite).previousScore, 540);
  EXPECT_EQ(gameSearchRequest(kWhite).startLine.depth, 5);
  EXPECT_EQ(gameSearchRequest(kBlack).lastMoveScore, kBookMoveScore);
  EXPECT_EQ(gameSearchRequest(kBlack).startLine.depth, 0);
  noteMoveScore(kBlack, -500);
  EXPECT_EQ(gameSearchRequest(kBlack).lastMoveScore, -500);
  EXPECT_EQ(gameSearchRequest(kBlack).previousScore, -500);
  EXPECT_EQ(gameSearchRequest(kBlack).startLine.depth, 5);
  EXPECT_EQ(gameSearchRequest(kWhite).lastMoveScore, 540);
  EXPECT_EQ(game.finalScore, -500);
  EXPECT_EQ(game.lastMoveScore, -500);
  // A new game has no last move for either side.
  ASSERT_EQ(run("new"), kRestarted);
  for (int side : {kWhite, kBlack}) EXPECT_EQ(gameSearchRequest(side).lastMoveScore, kBookMoveScore);
}

TEST_F(Interpreter, TheMoveHandedStraightBackKeepsThePosition) {
  ASSERT_EQ(run("setboard rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"), kHandled);
  const GameMoment before = GameMoment::now();
  ASSERT_NE(before.ply.enPassantSquare, 0);
  ASSERT_EQ(run("black"), kHandled);
  EXPECT_EQ(mainContext().plyState[0].enPassantSquare, 0);
  ASSERT_EQ(run("white"), kHandled);
  EXPECT_TRUE(GameMoment::now() == before);
  EXPECT_EQ(run("undo"), kRefused);
  // Handed over twice the same way, the second changes nothing.
  ASSERT_EQ(run("black"), kHandled);
  ASSERT_EQ(run("black"), kHandled);
  ASSERT_EQ(run("white"), kHandled);
  EXPECT_TRUE(GameMoment::now() == before);
}

}  // namespace
