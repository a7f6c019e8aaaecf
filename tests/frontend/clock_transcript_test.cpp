// Time through the real programs: move times and clocks to the
// millisecond, the clock charged in every copy, and answers while the
// engine thinks.  The bounds are generous for a loaded machine; where a
// fault shows only as a short delay, the best of a few tries is taken.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/line_legality.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

bool isBestmove(const std::string& l) { return l.rfind("bestmove", 0) == 0; }
bool isMove(const std::string& l) { return l.rfind("move ", 0) == 0; }

using Clock = std::chrono::steady_clock;
int64_t millisSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The sanitizer builds search several times slower: a move made at once
// takes them tens of milliseconds, and a short clock is rightly kept for
// such moves.  There only the clock's end is tested.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

struct ClockTest : ::testing::Test {
  TempDirectory dir{"tolvane-clock"};
  std::unique_ptr<EngineProcess> engine;
  bool uci = false;
  void start(const char* mode = nullptr, const char* name = "deeptolvane7") {
    uci = mode == nullptr;
    std::vector<std::string> args;
    if (mode) args.push_back(mode);
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
    if (!mode) {
      engine->send("uci");
      ASSERT_EQ(engine->waitForPrefix("uciok"), "uciok");
    }
  }
  // Milliseconds from sending `line` (after the lines `before`) to the
  // first line that matches.
  int64_t timed(const std::string& line, const std::function<bool(const std::string&)>& match,
                int timeoutMs = 20000, const std::vector<std::string>& before = {}) {
    if (uci) {
      // Everything before has been read.
      engine->send("isready");
      engine->waitForPrefix("readyok");
    }
    const Clock::time_point t = Clock::now();
    for (const std::string& l : before) engine->send(l);
    engine->send(line);
    std::string got = engine->waitFor(match, timeoutMs);
    return got.empty() ? 999999 : millisSince(t);
  }
  void quit() {
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
  }
};

// "go movetime N" is honoured for any N: short ones are not taken as no
// limit, and none cut to whole tenths.
TEST_F(ClockTest, MoveTimesAreHonoured) {
  start();
  engine->send("position startpos");
  int64_t t = timed("go movetime 50", isBestmove);
  EXPECT_GE(t, 45);
  EXPECT_LT(t, 1000);
  t = timed("go movetime 300", isBestmove);
  EXPECT_GE(t, 290);
  EXPECT_LT(t, 2000);
  for (const char* line : {"go movetime 0", "go movetime -5"}) {
    SCOPED_TRACE(line);
    EXPECT_LT(timed(line, isBestmove), 1000);
  }
  // "st" sets the move time in every copy of the clock: a plain "go"
  // then thinks for a second, not by the default clock.
  engine->send("st 1");
  t = timed("go", isBestmove);
  EXPECT_GE(t, 950);
  EXPECT_LT(t, 3000);
  quit();
}

// No allocation exceeds the clock, however large the increment, and a
// tiny clock moves at once.
TEST_F(ClockTest, ShortClocksAndLargeIncrementsStayWithinTheClock) {
  start();
  engine->send("position startpos");
  EXPECT_LT(timed("go wtime 500 btime 500 winc 1000 binc 1000", isBestmove), 500);
  EXPECT_LT(timed("go wtime 50 btime 50", isBestmove), 500);
  EXPECT_LT(timed("go wtime 10 btime 10", isBestmove), 500);
  quit();
  // WinBoard: 10 ms left.  The best of three tries.  The answer to
  // "level" shows that start-up is over (it takes about 90 ms under the
  // sanitizers), so that only the move is timed.
  int64_t best = 999999;
  for (int i = 0; i < 3; ++i) {
    start("xboard");
    engine->send("new");
    engine->send("easy");
    engine->send("level 0 1 0");
    EXPECT_EQ(engine->waitForPrefix("Game in"), "Game in 1 minutes.");
    engine->send("time 1");
    engine->send("otim 1");
    best = std::min(best, timed("e2e4", isMove));
    quit();
  }
  EXPECT_LT(best, 100);
  // "st 1" thinks about a second.
  start("xboard");
  engine->send("new");
  engine->send("easy");
  engine->send("st 1");
  const int64_t t = timed("e2e4", isMove);
  EXPECT_GE(t, 950);
  EXPECT_LT(t, 2000);
  quit();
}

// In UCI the interface's delay is kept off the time of a move down to a
// tenth of a second, and the first iterations always finish: on clocks of
// a few seconds every "go" searches a while and shows a line of a
// finished depth before its move, in both programs that speak UCI.
TEST_F(ClockTest, UciClocksOfSecondsSearchBeforeTheMove) {
  // An exact score (no "lowerbound" or "upperbound" after it) and its line.
  const std::regex finishedLine("info depth [0-9]+ .*score (cp|mate) -?[0-9]+ time .* pv .*");
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    for (const char* go : {"go wtime 5000 btime 5000", "go wtime 10000 btime 10000 movestogo 40",
                           "go wtime 5000 btime 5000 winc 50 binc 50", "go wtime 9000 btime 9000"}) {
      SCOPED_TRACE(std::string(name) + ": " + go);
      start(nullptr, name);
      engine->send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7");
      const int64_t t = timed(go, isBestmove);
      EXPECT_GE(t, 60);
      const std::vector<std::string>& lines = engine->transcript();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& l) { return std::regex_match(l, finishedLine); }));
      quit();
    }
  }
}

// On a short clock without increment the interface's delay no longer
// stands above the move's share: each "go" answers within its share of
// the clock (a 28th, or an equal part of the time to the control), with
// 50 ms for the dialogue on a loaded machine, in both programs that speak
// UCI.  The best of three tries.
TEST_F(ClockTest, ShortUciClocksSpendNoMoreThanTheMovesShare) {
  struct Probe {
    const char* go;
    int64_t share;
  } probes[] = {
      {"go wtime 2000 btime 5000", 2000 / 28},
      {"go wtime 500 btime 5000", 500 / 28},
      {"go wtime 200 btime 5000", 200 / 28},
      {"go wtime 500 btime 5000 movestogo 30", 500 / 30},
  };
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    start(nullptr, name);
    for (const Probe& p : probes) {
      SCOPED_TRACE(std::string(name) + ": " + p.go);
      int64_t best = 999999;
      for (int i = 0; i < 3; ++i) {
        engine->send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7");
        best = std::min(best, timed(p.go, isBestmove));
      }
      EXPECT_LT(best, p.share + 50);
    }
    quit();
  }
}

// The last milliseconds on two threads: "go wtime 1" answers about as
// promptly as on one thread.  The program runs on a single processor, as
// on a machine whose cores are all busy, so that its two threads compete:
// the search does not wait for the second to start, a waiting thread
// gives up the processor, and no sleep comes before a hard limit that is
// near.  Starting and ending the second thread may cost about as much as
// the move itself; the time slices the threads had waited for each other
// cost some ten milliseconds.  The best of five tries each.
TEST_F(ClockTest, ASecondSearchThreadDelaysNoMoveOnAnAlmostEmptyClock) {
  cpu_set_t before, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &before)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  start();  // the program keeps the single processor
  sched_setaffinity(0, sizeof before, &before);
  auto bestOfFive = [&] {
    int64_t best = 999999;
    for (int i = 0; i < 5; ++i) {
      engine->send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7");
      best = std::min(best, timed("go wtime 1 btime 1", isBestmove));
    }
    return best;
  };
  const int64_t oneThread = bestOfFive();
  engine->send("setoption name Threads value 2");
  EXPECT_LT(bestOfFive(), 2 * oneThread + 4);
  quit();
}

// The first iterations finish before any move while the clock holds time
// for them: here the last move before the control on 0.6 s, whose target
// is a millisecond, in a position whose fourth iteration takes thousands
// of nodes.  Every line is shown; one of depth 4 must come.
TEST_F(ClockTest, TheFirstIterationsFinishBeforeTheMove) {
  start("xboard");
  for (const char* line : {"new", "easy", "stoj", "0", "level 1 0:01 0", "force",
                           "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                           "time 60", "otim 60", "go"})
    engine->send(line);
  const std::vector<std::string> lines = engine->linesUntil(isMove);
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(isMove(lines.back()));
  const std::regex depthFour(" *4 +-?[0-9]+ +[0-9]+ +[0-9]+ .*");
  EXPECT_TRUE(
      std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, depthFour); }));
  quit();
}

// The engine charges its own clock to the millisecond: thirty moves in a
// game of one second stay within about that second.
TEST_F(ClockTest, TheGameLoopChargesTheClock) {
  start("xboard");
  engine->send("new");
  engine->send("easy");
  engine->send("level 0 0:01 0");
  engine->send("force");
  const Clock::time_point t = Clock::now();
  for (int i = 0; i < 30; ++i) {
    engine->send("go");
    ASSERT_NE(engine->waitFor(isMove), "");
    engine->send("force");
  }
  EXPECT_LT(millisSince(t), 2000);  // a second of clock, and the dialogue
  quit();
}

// An increment game keeps a reserve on the clock: with 2 s and 0.1 s a
// move, the interface's clock (kept here as xboard keeps it, from the
// time each move took) never falls below a second, where an engine that
// spends down to its increment lives on a few tenths.  The engine plays
// both sides; a game that ends inside the forty moves (a repetition, a
// mate: its result follows the move) goes on in a new game on the same
// clock.
TEST_F(ClockTest, IncrementGamesKeepASecondInHand) {
  start("xboard");
  auto newGame = [&] {
    for (const char* line : {"new", "easy", "level 0 0:02 0.1", "force"}) engine->send(line);
  };
  auto isMoveOrResult = [](const std::string& l) {
    return isMove(l) || l.rfind("1-0", 0) == 0 || l.rfind("0-1", 0) == 0 || l.rfind("1/2-1/2", 0) == 0;
  };
  newGame();
  int64_t clock = 2000, lowest = clock;
  for (int moves = 0, games = 1; moves < 40;) {
    engine->send("time " + std::to_string(clock / 10));
    engine->send("otim 200");
    const Clock::time_point t = Clock::now();
    engine->send("go");
    const std::string got = engine->waitFor(isMoveOrResult, 20000);
    ASSERT_NE(got, "") << "no move";
    if (!isMove(got)) {
      ASSERT_LT(++games, 5) << got;
      newGame();
      continue;
    }
    clock -= millisSince(t);
    lowest = std::min(lowest, clock);
    clock += 100;
    ++moves;
    engine->send("force");
  }
  EXPECT_GE(lowest, 1000);
  quit();
}

// Runs `play` for each of the three programs at once, each on a thread
// of its own (each program then thinks on a core of its own).
template <typename Play>
void onTheThreeProgramsSideBySide(const Play& play) {
  std::vector<std::thread> programs;
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) programs.emplace_back(play, name);
  for (std::thread& t : programs) t.join();
}

// Whether the engine had the processor for the time it thought since its
// processor time read `cpuBefore`, that is, for all but a thirtieth of it
// (on an idle core the two agree within the 10 ms grain of the reading).
// On a core shared with other work (a parallel test run, a virtual
// machine's stall) the engine's time checks come late, it measures its
// smaller share, and the interface's clock loses what the harness waits
// for the processor: there a move rightly takes longer, and the engine
// keeps more of a short clock for its moves made at once.  What was read
// goes to `log`.
bool hadTheProcessor(const EngineProcess& engine, int64_t cpuBefore, int64_t thought, std::string& log) {
  const int64_t cpu = engine.cpuMillis();
  if (cpu < 0 || cpuBefore < 0) return true;  // no /proc: assume an idle core
  log += " processor " + std::to_string(cpu - cpuBefore) + " of " + std::to_string(thought) + " ms;";
  return (cpu - cpuBefore + 10) * 30 >= thought * 29;
}

// Whether a move that took `spent` ms, more than the `allowed` ms of its
// share, was the engine's choice: it had the processor for the move, or
// its own processor time alone (the engine's threads are one here) went
// beyond the share.  What was read goes to `log`.
bool thoughtOverItsShare(const EngineProcess& engine, int64_t cpuBefore, int64_t spent, int64_t allowed,
                         std::string& log) {
  if (spent <= allowed) return false;
  const int64_t cpu = engine.cpuMillis();
  if (hadTheProcessor(engine, cpuBefore, spent, log)) return true;
  return cpu >= 0 && cpuBefore >= 0 && cpu - cpuBefore > allowed;
}

// A GUI that plays its own book hands the position over by "setboard" in
// the middle of a game (PyChess: "force", then "setboard FEN" with the
// game's move number) and clocks "level 10 ..." by the game's move
// numbers: a period is added after each side's 10th, 20th, ... move.  The
// engine counts its periods as the interface does, and the "time" line
// before each move, right after a time control too, is its clock.  Set up
// at move 8 it had counted ten moves from there, spent most of its clock
// at move 17 as if the control came next, taken move 18 for the start of
// a new period (crediting itself one and ignoring the interface's clock)
// and flagged.  The engine plays the side to move of the set-up for 14
// moves, through the interface's control and past the one it had
// counted; the interface charges it the wall time of each move, and
// another engine at a fixed depth answers for the other side.  No move
// takes more than its share of the clock for the moves that really remain
// to the control (a third with more than three, half with two or three,
// eight tenths with the last), with a tenth of a second for a loaded
// machine, wherever the engine had the processor for the move; and the
// clock never runs out.
TEST_F(ClockTest, MovesPerSessionAfterASetUpFollowTheInterfacesCount) {
  constexpr int kPeriodMoves = 10;
  constexpr int64_t kPeriodMillis = 2000;
  constexpr int kMovesPlayed = 14;
  constexpr int64_t kSlackMillis = 100;
  auto isMoveOrResult = [](const std::string& l) {
    return isMove(l) || l.find("1-0") != std::string::npos || l.find("0-1") != std::string::npos ||
           l.find("1/2-1/2") != std::string::npos;
  };
  auto share = [](int toControl) { return toControl > 3 ? 1.0 / 3 : toControl > 1 ? 0.5 : 0.8; };
  const std::string placement = "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 ";
  // One program's games from each set-up, in a directory of its own.
  auto play = [&](const std::string& name) {
    const std::string where = dir.path.string() + "/" + name;
    std::filesystem::create_directories(where);
    for (const int setUpMove : {1, 8, 13}) {
      const std::string game = name + ", set up at move " + std::to_string(setUpMove);
      const std::string fen = placement + std::to_string(setUpMove);
      EngineProcess player(program(name.c_str()), {"xboard"}, where);
      EngineProcess opponent(program("deeptolvane7"), {"xboard"}, where);
      for (const char* line : {"new", "easy", "sd 2", "force"}) opponent.send(line);
      opponent.sendSetboard(fen, false);
      for (const char* line : {"protover 2", "new", "easy", "level 10 0:02 0", "force"}) player.send(line);
      player.sendSetboard(fen, name == "tolvane4");
      int64_t clock = kPeriodMillis;
      std::string reply = "go";
      for (int number = setUpMove; number < setUpMove + kMovesPlayed; ++number) {
        const int toControl = kPeriodMoves - (number - 1) % kPeriodMoves;
        player.send("time " + std::to_string(clock / 10));
        player.send("otim " + std::to_string(kPeriodMillis / 10));
        const int64_t cpu = player.cpuMillis();
        const Clock::time_point t = Clock::now();
        player.send(reply);
        const std::string got = player.waitFor(isMoveOrResult, 20000);
        const int64_t spent = millisSince(t);
        std::string ran;
        if (spent > int64_t(double(clock) * share(toControl)) + kSlackMillis &&
            hadTheProcessor(player, cpu, spent, ran))
          ADD_FAILURE() << game << ": move " << number << " with " << toControl << " to the control and " << clock
                        << " ms took " << spent << " ms," << ran;
        clock -= spent;
        ASSERT_GT(clock, 0) << game << ": lost on time at move " << number;
        if (!isMove(got)) break;  // the game is over
        if (toControl == 1) clock += kPeriodMillis;
        opponent.send(got.substr(5));
        opponent.send("go");
        const std::string answer = opponent.waitFor(isMoveOrResult, 20000);
        if (!isMove(answer)) break;
        opponent.send("force");
        reply = answer.substr(5);
      }
      player.send("quit");
      EXPECT_EQ(player.exitCode(), 0) << game;
    }
  };
  onTheThreeProgramsSideBySide(play);
}

// The moves to the control are those the interface counts for the side
// to move, by the game's numbers, whichever side the engine played before
// and whatever side had the move at the set-up: the engine had counted
// the moves of the set-up's side to move, one a move it made.  So the
// engine playing White after a set-up with Black to move took its 7th
// move of "level 3" (moves 7, 8 and 9 to the control) for the last
// before it and spent 3.1 s of its 4 s, its 41st of "level 40" too; and
// the engine playing both sides took Black's 8th for the last, White's
// 8th counted.  Each turn is the engine's: the line that starts it (the
// opponent's move, "go", or none given: a legal move of the opponent's
// chosen here), the moves to the control that the interface counts then,
// and the clock reported before it (none: the engine's own reckoning,
// which credits a period only when the engine's own move ends it).  No
// move takes more than its share of the clock for those moves (as in the
// test above), with a tenth of a second for a loaded machine, where the
// time was the engine's choice.
TEST_F(ClockTest, MovesToTheControlAreTheSideToMovesOwnAfterASetUp) {
  constexpr int64_t kSlackMillis = 100;
  struct Turn {
    const char* line;
    int toControl;
    int clockCentis;  // below zero: no "time" line
  };
  struct SetUp {
    const char* what;
    const char* level;
    const char* fen;
    std::vector<Turn> turns;
  };
  const SetUp setUps[] = {
      {"Black's 6th set up, the engine White", "level 3 5 0",
       "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 6",
       {{"e7e5", 3, 400}, {"", 2, -1}}},
      {"Black's 40th set up, the engine White", "level 40 5 0",
       "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 40", {{"e7e5", 40, 400}}},
      {"White's 8th set up, the engine both sides", "level 3 5 0",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 8", {{"go", 2, 50}, {"go", 2, 400}}},
      {"Black's 7th set up, the engine both sides", "level 3 5 0",
       "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 7", {{"go", 3, 50}, {"go", 2, 50}, {"go", 2, 400}}},
  };
  auto share = [](int toControl) { return toControl > 3 ? 1.0 / 3 : toControl > 1 ? 0.5 : 0.8; };
  // The board of the test's own process: one program's thread at a time.
  std::mutex boardInUse;
  auto play = [&](const std::string& name) {
    const std::string where = dir.path.string() + "/" + name;
    std::filesystem::create_directories(where);
    for (const SetUp& s : setUps) {
      const std::string session = name + ", " + s.what;
      EngineProcess player(program(name.c_str()), {"xboard"}, where);
      for (const char* line : {"protover 2", "new", "easy", s.level}) player.send(line);
      player.sendSetboard(s.fen, name == "tolvane4");
      std::vector<std::string> played;
      int64_t clock = 0;
      for (const Turn& turn : s.turns) {
        if (turn.clockCentis >= 0) {
          clock = turn.clockCentis * 10;
          player.send("time " + std::to_string(turn.clockCentis));
          player.send("otim " + std::to_string(turn.clockCentis));
        }
        std::string line = turn.line;
        if (line.empty()) {
          const std::lock_guard<std::mutex> lock(boardInUse);
          const std::vector<std::string> moves = linecheck::legalMoves(s.fen, played);
          ASSERT_FALSE(moves.empty()) << session;
          line = moves.front();
        }
        if (line != "go") played.push_back(line);
        const int64_t allowed = int64_t(double(clock) * share(turn.toControl)) + kSlackMillis;
        const int64_t cpu = player.cpuMillis();
        const Clock::time_point t = Clock::now();
        player.send(line);
        std::string got = player.waitFor(isMove, int(allowed) + 3000);
        if (got.empty()) {
          player.send("?");  // far over: the move now
          got = player.waitFor(isMove, 20000);
        }
        const int64_t spent = millisSince(t);
        std::string ran;
        if (thoughtOverItsShare(player, cpu, spent, allowed, ran))
          ADD_FAILURE() << session << ": " << turn.toControl << " to the control with " << clock << " ms, the move took "
                        << spent << " ms," << ran;
        ASSERT_FALSE(got.empty()) << session << ": no move";
        played.push_back(got.substr(5));
        clock -= spent;
      }
      player.send("quit");
      EXPECT_EQ(player.exitCode(), 0) << session;
    }
  };
  onTheThreeProgramsSideBySide(play);
}

// A "time" line that comes while the engine ponders is its clock when the
// expected reply arrives: the search times the move by it from there, as
// if it had started with it.  The engine moved with a minute on its clock
// and pondered; the interface then reports a second left and plays the
// reply expected ("Hint:", or the second move of the last line shown
// where the program prints no hint).  The move comes within the share of
// that second that one move of 39 to the control may take (a third), with
// a tenth of a second for a loaded machine, where the time was the
// engine's choice; the search had kept the time allocated from the minute
// and taken 0.7 to 2.8 s.
TEST_F(ClockTest, AClockReportedWhilePonderingTimesTheMoveAfterThePonderHit) {
  constexpr int64_t kClockMillis = 1000;
  constexpr int64_t kAllowedMillis = kClockMillis / 3 + 100;
  const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  std::mutex boardInUse;
  auto play = [&](const std::string& name) {
    const std::string where = dir.path.string() + "/" + name;
    std::filesystem::create_directories(where);
    EngineProcess player(program(name.c_str()), {"xboard"}, where);
    for (const char* line : {"protover 2", "new", "level 40 5 0", "hard", "post", "time 6000", "otim 6000", "go"})
      player.send(line);
    const std::vector<std::string> lines = player.linesUntil(isMove, 30000);
    ASSERT_TRUE(!lines.empty() && isMove(lines.back())) << name << ": no move";
    const std::string move = lines.back().substr(5);
    // The reply the engine expects, in coordinates.
    std::string replyMove;
    {
      const std::lock_guard<std::mutex> lock(boardInUse);
      auto coordinates = [&](const std::vector<std::string>& playedBefore, const std::string& san) {
        const int side = linecheck::setUp(startFen, playedBefore);
        const Move m = side < 0 ? 0 : parseSanMove(&mainContext(), san.c_str(), 0, side, false);
        return m && m != kPromotionLetterMissing ? std::string(formatProtocolMove(m)) : std::string();
      };
      if (name == "tolvane4") {
        // The last line shown that begins with the move played.
        for (const std::string& l : lines) {
          bool san;
          const std::vector<std::string> moves = linecheck::movesOf(l, linecheck::Dialect::kWinboard, san);
          if (san && moves.size() >= 2 && coordinates({}, moves[0]) == move) replyMove = coordinates({move}, moves[1]);
        }
      } else {
        const std::string hint = player.waitForPrefix("Hint: ", 5000);
        ASSERT_FALSE(hint.empty()) << name << ": no hint";
        replyMove = coordinates({move}, hint.substr(6));
      }
    }
    ASSERT_FALSE(replyMove.empty()) << name << ": no expected reply";
    player.send("time " + std::to_string(kClockMillis / 10));
    player.send("otim " + std::to_string(kClockMillis / 10));
    const int64_t cpu = player.cpuMillis();
    const Clock::time_point t = Clock::now();
    player.send(replyMove);
    const std::string got = player.waitFor(isMove, 20000);
    const int64_t spent = millisSince(t);
    ASSERT_FALSE(got.empty()) << name << ": no move after " << replyMove;
    std::string ran;
    if (thoughtOverItsShare(player, cpu, spent, kAllowedMillis, ran))
      ADD_FAILURE() << name << ": after the expected reply " << replyMove << " with " << kClockMillis
                    << " ms on the clock the move took " << spent << " ms," << ran;
    player.send("quit");
    EXPECT_EQ(player.exitCode(), 0) << name;
  };
  onTheThreeProgramsSideBySide(play);
}

// A clock reported while the engine ponders is measured only against the
// clock expected for the side whose search follows.  The engine moves
// White on 15 s and ponders; the interface then reports 10 s and sends
// "go", so the engine plays Black (as one engine playing both sides gets
// it).  The report had been measured at once for White, the pondered
// side: the 4 s between the clocks were booked as the interface's cost
// (100 ms a move, for the 150 moves of sudden death more than the clock)
// and Black's move came at once.  It is searched now.
TEST_F(ClockTest, AClockReportedWhilePonderingIsMeasuredForTheSideThatSearchesNext) {
  auto play = [&](const std::string& name) {
    const std::string where = dir.path.string() + "/" + name;
    std::filesystem::create_directories(where);
    EngineProcess player(program(name.c_str()), {"xboard"}, where);
    for (const char* line : {"protover 2", "new", "hard", "post", "level 0 10 0", "time 1500", "go"})
      player.send(line);
    ASSERT_FALSE(player.waitFor(isMove, 20000).empty()) << name << ": no move for White";
    // Pondering: the hint is given as it begins (the oldest build gives
    // none and shows its thinking).
    if (name == "tolvane4") {
      ASSERT_FALSE(player.waitFor(isWinboardThinkingLine, 20000).empty()) << name << ": no ponder search";
    } else {
      ASSERT_FALSE(player.waitForPrefix("Hint: ", 20000).empty()) << name << ": no ponder search";
    }
    player.send("time 1000");
    const Clock::time_point t = Clock::now();
    player.send("go");
    const std::string black = player.waitFor(isMove, 20000);
    const int64_t spent = millisSince(t);
    ASSERT_FALSE(black.empty()) << name << ": no move for Black";
    if (!kSanitizedBuild) {
      EXPECT_GT(spent, 100) << name << ": Black's move on 10 s";
    }
    player.send("quit");
    EXPECT_EQ(player.exitCode(), 0) << name;
  };
  onTheThreeProgramsSideBySide(play);
}

// A game without increment through the WinBoard dialect on `start`
// milliseconds, the engine playing White and the interface Black (its
// first legal move, in force mode); the interface keeps the engine's clock
// from the time each move took and `hidden` milliseconds more that the
// engine never sees, and reports it with "time" before each move.  The
// clock after `moves` moves, and the time the engine's moves took.
struct Played {
  int64_t clock, thought;
};
Played playWinBoard(EngineProcess& engine, int64_t start, int64_t hidden, int moves) {
  const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const std::string level = "level 0 0:" + std::to_string(start / 1000) + " 0";
  std::vector<std::string> game;
  // The answer to "level" shows that what the game before printed (the
  // result after the engine's last move) has been read.
  auto newGame = [&] {
    for (const std::string& line : {std::string("new"), std::string("easy"), level, std::string("force")})
      engine.send(line);
    engine.waitForPrefix("Game in");
    game.clear();
  };
  auto isMoveOrResult = [](const std::string& l) {
    return isMove(l) || l.rfind("1-0", 0) == 0 || l.rfind("0-1", 0) == 0 || l.rfind("1/2-1/2", 0) == 0;
  };
  newGame();
  Played played{start, 0};
  for (int move = 0, games = 1; move < moves;) {
    engine.send("time " + std::to_string(std::max<int64_t>(played.clock, 0) / 10));
    engine.send("otim 200");
    const Clock::time_point t = Clock::now();
    engine.send("go");
    const std::string got = engine.waitFor(isMoveOrResult, 20000);
    if (got.empty()) {
      ADD_FAILURE() << "no move";
      return played;
    }
    std::vector<std::string> replies;
    if (isMove(got)) {
      game.push_back(got.substr(5));
      replies = linecheck::legalMoves(startFen, game);
    }
    if (replies.empty()) {
      if (++games >= 5) {
        ADD_FAILURE() << got;
        return played;
      }
      newGame();
      continue;
    }
    const int64_t took = millisSince(t);
    played.thought += took;
    played.clock -= took + hidden;
    ++move;
    engine.send("force");
    engine.send(replies.front());
    game.push_back(replies.front());
  }
  return played;
}

// A short clock behind a quick interface is spent on the search: the
// engine measures what a move made at once costs (its own shortest move,
// and what the interface's clock loses beyond its own time, here little
// more than the pipe's) and keeps only that for the moves to come, not
// 10 ms a move.  At 2 s without increment, by move 40 the engine has used
// more than 40 % of its clock (with 10 ms a move kept for 150 moves,
// 1.5 s, it had used a quarter), in both dialects: in UCI two programs
// play each other, each told its clock by "wtime" and "btime", and each
// must have used that much.  The best of three tries.
TEST_F(ClockTest, ShortClocksBehindAQuickInterfaceAreSpentOnTheSearch) {
  constexpr int64_t kStart = 2000;
  constexpr int kMoves = 40;
  // Only tries in which the engine had the processor count for the share.
  int64_t left = kStart;
  bool measured = false;
  std::string log;
  for (int i = 0; i < 3 && left > kStart * 6 / 10; ++i) {
    start("xboard");
    const int64_t cpu = engine->cpuMillis();
    const Played played = playWinBoard(*engine, kStart, 0, kMoves);
    EXPECT_GT(played.clock, 0);
    log += " left " + std::to_string(played.clock) + " ms,";
    if (hadTheProcessor(*engine, cpu, played.thought, log)) {
      left = std::min(left, played.clock);
      measured = true;
    }
    quit();
  }
  if (!kSanitizedBuild && measured) {
    EXPECT_LT(left, kStart * 6 / 10) << log;
  }

  // UCI: deeptolvane7 with White, tolvane6 with Black; a game that ends
  // (no move: "bestmove 0000") goes on in a new game on the same clocks.
  int64_t mostLeft = kStart;
  measured = false;
  log.clear();
  for (int i = 0; i < 3 && mostLeft > kStart * 6 / 10; ++i) {
    std::unique_ptr<EngineProcess> sides[2];
    int64_t clocks[2] = {kStart, kStart};
    for (int side = 0; side < 2; ++side) {
      sides[side] = std::make_unique<EngineProcess>(program(side ? "tolvane6" : "deeptolvane7"),
                                                    std::vector<std::string>{}, dir.path.string());
      sides[side]->send("uci");
      ASSERT_EQ(sides[side]->waitForPrefix("uciok"), "uciok");
      sides[side]->send("setoption name Ponder value false");
    }
    const int64_t cpu[2] = {sides[0]->cpuMillis(), sides[1]->cpuMillis()};
    int64_t thought[2] = {0, 0};
    std::string moves;
    for (int ply = 0, games = 1; ply < 2 * kMoves;) {
      const int side = ply % 2;
      EngineProcess& e = *sides[side];
      e.send("isready");
      ASSERT_EQ(e.waitForPrefix("readyok"), "readyok");
      e.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
      const Clock::time_point t = Clock::now();
      e.send("go wtime " + std::to_string(clocks[0]) + " btime " + std::to_string(clocks[1]));
      const std::string got = e.waitFor(isBestmove, 20000);
      ASSERT_NE(got, "") << "no move";
      const int64_t took = millisSince(t);
      clocks[side] -= took;
      thought[side] += took;
      const std::string move = got.substr(9, got.find(' ', 9) - 9);
      if (move == "0000") {
        ASSERT_LT(++games, 5);
        moves.clear();
        for (auto& s : sides) s->send("ucinewgame");
        if (side == 1) ++ply;  // White moves first again
        continue;
      }
      moves += " " + move;
      ++ply;
    }
    log += " left " + std::to_string(clocks[0]) + " and " + std::to_string(clocks[1]) + " ms,";
    const bool whiteRan = hadTheProcessor(*sides[0], cpu[0], thought[0], log);
    const bool blackRan = hadTheProcessor(*sides[1], cpu[1], thought[1], log);
    const bool ran = whiteRan && blackRan;
    for (auto& s : sides) {
      s->send("quit");
      EXPECT_EQ(s->exitCode(), 0);
    }
    EXPECT_GT(std::min(clocks[0], clocks[1]), 0);
    if (ran) {
      mostLeft = std::min(mostLeft, std::max(clocks[0], clocks[1]));
      measured = true;
    }
  }
  if (!kSanitizedBuild && measured) {
    EXPECT_LT(mostLeft, kStart * 6 / 10) << log;
  }
}

// Behind an interface that costs 30 ms a move it does not show, the
// engine measures that cost and keeps it for the moves to come: at 5 s
// without increment its 40 moves take less than a second of its own, and
// more than half the clock is left (with 10 ms a move kept, 1.5 s, they
// took 2.6 s and left less than a quarter, and 150 moves would have lost
// the game).
TEST_F(ClockTest, ASlowInterfaceIsMetWithALargerReserve) {
  start("xboard");
  const Played played = playWinBoard(*engine, 5000, 30, 40);
  EXPECT_LT(played.thought, 1000);
  EXPECT_GT(played.clock, 2500);
  quit();
}

// One engine playing both sides ("go" on each side's turn, as a GUI user
// switching Machine White and Machine Black does) measures the interface's
// cost only against the clock it expected for the same side.  White moves
// on 12 s; Black's "time" then reports its own 10 s, which had been taken
// for a loss of the whole difference to White's clock (a tenth of a second
// a move, for the 150 moves of sudden death more than Black's clock: the
// move came at once).  Black's move is searched as on a clock of its own.
TEST_F(ClockTest, AnEnginePlayingBothSidesMeasuresEachSidesClockAlone) {
  auto play = [&](const std::string& name) {
    const std::string where = dir.path.string() + "/" + name;
    std::filesystem::create_directories(where);
    EngineProcess player(program(name.c_str()), {"xboard"}, where);
    for (const char* line : {"protover 2", "new", "easy", "post", "level 0 2 0", "force", "time 1200", "otim 1000", "go"})
      player.send(line);
    const std::string white = player.waitFor(isMove, 20000);
    ASSERT_FALSE(white.empty()) << name;
    player.send("time 1000");
    player.send("otim 1100");
    const Clock::time_point t = Clock::now();
    player.send("go");
    const std::string black = player.waitFor(isMove, 20000);
    const int64_t spent = millisSince(t);
    ASSERT_FALSE(black.empty()) << name;
    if (!kSanitizedBuild) {
      EXPECT_GT(spent, 100) << name << ": Black's move on 10 s";
    }
    player.send("quit");
    EXPECT_EQ(player.exitCode(), 0) << name;
  };
  onTheThreeProgramsSideBySide(play);
}

// One engine playing both sides weighs each side's score against that
// side's own last move: Black's search after the engine's own White move
// (about +5.4 pawns for White) had compared its score with White's, read
// a fall of twice the score and run to its hard limit (2.9 s of a 10 s
// clock with ten moves to go, in both dialects; 0.6 to 0.9 s when the
// position was set up).  Black's move now stays well within that limit,
// in WinBoard ("white", "black" and "go" in turn) and in UCI (a client
// asking one engine for both sides' moves).
TEST_F(ClockTest, AnEnginePlayingBothSidesWeighsEachSidesScoreAlone) {
  constexpr int64_t kAllowedMillis = 2000;
  const std::string fen = "r4rk1/pp3ppp/2n5/8/2BP4/2N5/PP3PPP/R4RK1 w - - 0 1";
  auto blacksMove = [&](EngineProcess& player, const std::string& name, const char* dialect,
                        const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& done) {
    const int64_t cpu = player.cpuMillis();
    const Clock::time_point t = Clock::now();
    for (const std::string& line : lines) player.send(line);
    const std::string got = player.waitFor(done, 20000);
    const int64_t spent = millisSince(t);
    EXPECT_FALSE(got.empty()) << name << " " << dialect << ": no move for Black";
    std::string ran;
    if (thoughtOverItsShare(player, cpu, spent, kAllowedMillis, ran))
      ADD_FAILURE() << name << " " << dialect << ": Black's move after the engine's own White move took " << spent
                    << " ms," << ran;
  };
  auto play = [&](const std::string& name) {
    const std::string where = dir.path.string() + "/" + name;
    std::filesystem::create_directories(where);
    {
      EngineProcess player(program(name.c_str()), {"xboard"}, where);
      for (const char* line : {"protover 2", "new", "level 10 0:10 0", "post", "easy"}) player.send(line);
      player.sendSetboard(fen, name == "tolvane4");
      for (const char* line : {"time 1000", "otim 1000", "go"}) player.send(line);
      ASSERT_FALSE(player.waitFor(isMove, 20000).empty()) << name << ": no move for White";
      blacksMove(player, name, "WinBoard", {"white", "time 1000", "otim 1000", "black", "go"}, isMove);
      player.send("quit");
      EXPECT_EQ(player.exitCode(), 0) << name;
    }
    if (name == "tolvane4") return;  // no UCI
    EngineProcess player(program(name.c_str()), {}, where);
    player.send("uci");
    ASSERT_FALSE(player.waitForPrefix("uciok").empty()) << name;
    const std::string go = "go wtime 10000 btime 10000 movestogo 10";
    player.send("position fen " + fen);
    player.send(go);
    const std::string white = player.waitFor(isBestmove, 20000);
    ASSERT_GT(white.size(), 13u) << name << ": no move for White";
    const std::string move = white.substr(9, white.find(' ', 9) - 9);
    blacksMove(player, name, "UCI", {"position fen " + fen + " moves " + move, go}, isBestmove);
    player.send("quit");
    EXPECT_EQ(player.exitCode(), 0) << name;
  };
  onTheThreeProgramsSideBySide(play);
}

// Large tables (1600 MB take a fifth of a second and more to empty) are
// emptied once at the new game, before "readyok", and never inside the
// time a move is given: not at the "position" and "go" lines of the
// game's first move, nor when the interface sends the game again from its
// FEN before every move.  The best of three tries.
TEST_F(ClockTest, BigTablesAreClearedBeforeTheClockRuns) {
  start();
  engine->send("setoption name Hash value 1600");
  const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  int64_t firstMove = 999999, nextMove = 999999;
  for (int i = 0; i < 3; ++i) {
    engine->send("position startpos moves e2e4 e7e5");
    engine->send("go depth 6");  // the tables used
    engine->waitFor(isBestmove);
    engine->send("ucinewgame");
    firstMove = std::min(firstMove, timed("go wtime 100 btime 100", isBestmove, 20000, {"position startpos"}));
    engine->send("position fen " + fen);
    engine->send("go depth 6");
    engine->waitFor(isBestmove);
    nextMove = std::min(nextMove, timed("go wtime 100 btime 100", isBestmove, 20000,
                                        {"position fen " + fen + " moves f1b5 a7a6"}));
  }
  EXPECT_LT(firstMove, 60);  // a few milliseconds here, not the emptying
  EXPECT_LT(nextMove, 60);
  quit();
}

// A burst of lines that restart the analysis (an interface stepping
// through a game) queues no emptying of large tables: "isready" and
// "quit" after it are answered at once.
TEST_F(ClockTest, AnalysisRestartsDoNotQueueClearing) {
  start();
  engine->send("setoption name Hash value 1600");
  engine->send("position startpos");
  engine->send("analyze");
  engine->send("isready");
  engine->waitForPrefix("readyok");
  const Clock::time_point t = Clock::now();
  for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7", "f1e1",
                        "b7b5", "a4b3", "d7d6", "c2c3", "e8g8"})
    engine->send(m);
  engine->send("isready");
  EXPECT_EQ(engine->waitForPrefix("readyok", 20000), "readyok");
  EXPECT_LT(millisSince(t), 1500);
  const Clock::time_point q = Clock::now();
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
  EXPECT_LT(millisSince(q), 1500);
}

// "isready", "stop" and "?" are answered at once during a search (within
// 20 ms on an idle machine; 500 here).
TEST_F(ClockTest, AnswersDuringASearch) {
  start();
  engine->send("position startpos");
  engine->send("go infinite");
  engine->waitFor([](const std::string& l) { return l.rfind("info depth 8", 0) == 0; });
  EXPECT_LT(timed("isready", [](const std::string& l) { return l == "readyok"; }), 500);
  EXPECT_LT(timed("stop", isBestmove), 500);
  engine->send("position startpos moves e2e4");
  engine->send("go ponder wtime 60000 btime 60000");
  engine->waitFor([](const std::string& l) { return l.rfind("info depth 8", 0) == 0; });
  EXPECT_LT(timed("isready", [](const std::string& l) { return l == "readyok"; }), 500);
  EXPECT_LT(timed("stop", isBestmove), 500);
  quit();
  start("xboard");
  engine->send("new");
  engine->send("easy");
  engine->send("st 60");
  engine->send("e2e4");
  engine->waitFor([](const std::string& l) { return l.rfind(" 8 ", 0) == 0; });
  EXPECT_LT(timed("?", isMove), 500);
  quit();
}

}  // namespace
