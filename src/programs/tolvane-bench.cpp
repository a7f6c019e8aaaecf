// Speed measurements of the engine's core, outside the engine's own
// command set.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "frontend/game_state.h"
#include "frontend/output.h"
#include "frontend/settings.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "programs/number_argument.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// Bounds of the arguments.  Perft deeper than 20 could not finish in a
// lifetime (and the start position's count passes 2^64 at depth 14).
constexpr int kMaxPerftDepth = 20;
constexpr int kMaxSearchDepth = 64;
constexpr int kMaxThreads = 2;
constexpr int kMaxRounds = 100;
constexpr int kDefaultReplies = 60;
constexpr int kMaxReplies = 10000;
constexpr int kDefaultEvalCount = 1000000;
constexpr int kMaxEvalCount = 100000000;
// Exit status of a refused command line, kept apart from 1, which a bench returns when it ran and
// failed or found a difference.
constexpr int kUsageStatus = 2;

// The bounds and defaults stand in this text as literals, so a change to the constants above, or
// to the defaults set in main, has to be repeated here.
void usage() {
  std::printf(
      "usage: tolvane-bench perft \"FEN\" DEPTH  (DEPTH 0 to 20)\n"
      "       tolvane-bench perft-file FILE      (lines FEN;DEPTH;COUNT)\n"
      "       tolvane-bench search [DEPTH [THREADS]] [--expect TOTAL]\n"
      "                                          (fixed positions, depth 1 to 64, default 9, 1 or 2 threads,\n"
      "                                          default 1; with 2 threads also the 1-thread time to depth;\n"
      "                                          --expect: exit 1 unless the node total is TOTAL)\n"
      "       tolvane-bench eval [COUNT]         (evaluations per position set, 1 to 100000000,\n"
      "                                          default 1000000)\n"
      "       tolvane-bench train                (the run that trains the profile-guided build)\n"
      "       tolvane-bench compare OTHER [DEPTH [ROUNDS]] (this build against the bench program OTHER:\n"
      "                                          search DEPTH, default 9, in turn ROUNDS times, 1 to 100,\n"
      "                                          default 3, with node counts and evaluation checksums compared)\n"
      "       tolvane-bench instant [REPLIES] [--engine PROGRAM] [--busy]\n"
      "                                          (a UCI move made at once on a 7 ms clock, REPLIES times, 1 to\n"
      "                                          10000, default 60, on 1 thread and on 2 in turn; PROGRAM default\n"
      "                                          deeptolvane7 beside this program; --busy: a busy loop beside it)\n");
}

// Reads the argument `name` into `value`; a text that is no number within
// the bounds is named, with the usage.
template <typename Number>
bool readArgument(const char* name, const char* text, Number lowest, Number highest, Number& value) {
  std::optional<Number> number = parseNumberArgument<Number>(text, lowest, highest);
  if (number) {
    // `value` is written only on success. Callers leave at once on false, so a default they set
    // beforehand survives when the argument is absent, and a variable declared without a value is
    // never read.
    value = *number;
    return true;
  }
  // std::to_string turns the bounds into text so that one format string serves int and int64_t
  // alike.
  std::printf("bad %s: %s (a whole number from %s to %s)\n", name, text, std::to_string(lowest).c_str(),
              std::to_string(highest).c_str());
  usage();
  return false;
}

// Perft of a FEN in the main context; false when the FEN is refused.
bool runPerft(const char* fen, int depth, uint64_t& count, int64_t& millis) {
  // The position has to be set up first, since the side to move is read from the global boardState
  // afterwards. On a refusal `count` and `millis` stay unwritten.
  if (!parseFen(&mainContext(), fen)) return false;
  SearchContext& ctx = mainContext();
  // The clock starts after the FEN is parsed, so the time covers the perft alone.
  int64_t start = platform::tickMillis();
  count = perft(&ctx, 0, boardState.sideToMove, depth);
  millis = platform::tickMillis() - start;
  return true;
}

// A time of 0 ms is treated as 1 ms, which avoids a division by zero: 500 nodes in 0 ms give
// 500000 per second, as 1 ms would. Multiplying before dividing keeps the precision: 3000 nodes in
// 20 ms give 150000.
uint64_t perSecond(uint64_t count, int64_t millis) {
  return millis > 0 ? count * 1000 / static_cast<uint64_t>(millis) : count * 1000;
}

int benchPerft(const char* fen, int depth) {
  uint64_t count;
  int64_t millis;
  if (!runPerft(fen, depth, count, millis)) {
    std::printf("illegal position: %s\n", fen);
    return 1;
  }
  std::printf("perft %d: %" PRIu64 " nodes, %" PRId64 " ms, %" PRIu64 " nodes per second\n", depth, count, millis,
              perSecond(count, millis));
  return 0;
}

// Runs each test line and goes on after a bad one, so a single run reports every failure. The
// status is 0 only when the file was read to its end, held at least one test line and had no
// failure.
int benchPerftFile(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) {
    std::printf("cannot open %s\n", path);
    return 1;
  }
  char line[512];
  int passed = 0, failed = 0;
  bool readFailed = false;
  uint64_t totalNodes = 0;
  int64_t totalMillis = 0;
  for (;;) {
    // fgets returns null both at the end of the file and on an error; ferror tells them apart and
    // has to be asked before the file is closed.
    if (!std::fgets(line, sizeof line, file)) {
      // A directory, for one, opens but cannot be read.
      readFailed = std::ferror(file) != 0;
      break;
    }
    // Cuts at the first CR or LF, so files with either line ending work. On a last line without
    // one, this only rewrites the terminating zero.
    line[std::strcspn(line, "\r\n")] = 0;
    // Blank lines and lines starting with "#" count neither as passed nor as failed.
    if (!line[0] || line[0] == '#') continue;
    // The buffer is cut into pieces below, so the message about an unreadable line needs this copy
    // of the whole text.
    const std::string text = line;
    char* depthText = std::strchr(line, ';');
    char* countText = depthText ? std::strchr(depthText + 1, ';') : nullptr;
    std::optional<int> depthRead;
    std::optional<uint64_t> expectedRead;
    // Zeros written over the two semicolons split the buffer in place: "FEN;3;8902" leaves the FEN
    // in `line`, "3" in depthText and "8902" in countText. With fewer than two semicolons both
    // numbers stay empty and the line is refused below; a third semicolon stays in countText and
    // makes it unreadable.
    if (countText) {
      *depthText++ = 0;
      *countText++ = 0;
      depthRead = parseNumberArgument<int>(depthText, 0, kMaxPerftDepth);
      expectedRead = parseNumberArgument<uint64_t>(countText, 0, UINT64_MAX);
    }
    if (!depthRead || !expectedRead) {
      std::printf("unreadable line: %s\n", text.c_str());
      ++failed;
      continue;
    }
    const int depth = *depthRead;
    const uint64_t expected = *expectedRead;
    uint64_t count;
    int64_t millis;
    if (!runPerft(line, depth, count, millis)) {
      std::printf("illegal position: %s\n", line);
      ++failed;
      continue;
    }
    // Mismatched counts enter the totals too, because that work was done and timed; refused lines
    // add nothing.
    totalNodes += count;
    totalMillis += millis;
    if (count == expected) {
      ++passed;
    } else {
      std::printf("mismatch: %s depth %d: %" PRIu64 " instead of %" PRIu64 "\n", line, depth, count, expected);
      ++failed;
    }
  }
  std::fclose(file);
  // A read error outweighs the lines that passed before it, since the rest of the file was not
  // tested.
  if (readFailed) {
    std::printf("cannot read %s\n", path);
    return 1;
  }
  // A file of nothing but comments fails, so that an empty test cannot look like a success.
  if (passed + failed == 0) {
    std::printf("no test lines in %s\n", path);
    return 1;
  }
  std::printf("%" PRIu64 " nodes, %" PRId64 " ms, %" PRIu64 " nodes per second\n", totalNodes, totalMillis,
              perSecond(totalNodes, totalMillis));
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

// The positions of the search bench: openings, middle games with
// tactics, and endgames.
const char* const kSearchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "8/8/p1p5/1p5p/1P5p/8/PPP2K1p/4R1rk w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
};

// One position searched to a fixed depth from empty tables.
bool searchOnce(const char* fen, int depth, int threads, int64_t& nodes, int64_t& millis) {
  if (!parseFen(&mainContext(), fen)) return false;
  SearchContext& ctx = mainContext();
  setUpSearchRoot(&ctx, GameKeys::kStartAtPosition);
  // The principal variation, history, killer and hash moves live in globals and in the main
  // context, so they outlast a search. What one position leaves there could change the move order
  // of the next, and with it the node count that the fingerprint checks.
  game.gamePv.length = game.gamePv.depth = 0;
  std::memset(ctx.historyWhite, 0, sizeof ctx.historyWhite);
  std::memset(ctx.historyBlack, 0, sizeof ctx.historyBlack);
  for (int p = 0; p < kMaxPly; ++p) ctx.killer1[p] = ctx.killer2[p] = ctx.hashMove[p] = 0;
  clearHash();
  // Depth and thread count reach the search through the globals rather than as arguments of think,
  // so both are set before the call.
  game.depthLimit = depth;
  settings.threadCount = threads;
  // Parsing and the clearing of the tables lie before the clock starts and are not part of the
  // time.
  int64_t start = platform::tickMillis();
  const SearchResult result = think(&ctx, gameSearchRequest(boardState.sideToMove));
  millis = platform::tickMillis() - start;
  nodes = result.nodes;
  return true;
}

// Installed as the protocol writer by benchSearch, so that what the engine sends there does not
// mix with the bench's own lines, which runSearchBench parses.
void silentOutput(const char*) {}

// The tables of the search bench: 2^16 transposition entries, as the
// engine starts with (their size shapes the tree, so the fingerprint
// holds for this size only), and the pawn hash the engine gives those
// tables at start-up (2^16 entries, at most 2^17).  The pawn hash changes
// no score, only the time an evaluation takes.
constexpr int kSearchHashExponent = 16;
// At 16 this gives 16; a table exponent of 20 would give 17.
constexpr int kSearchPawnHashExponent = kSearchHashExponent < 17 ? kSearchHashExponent : 17;

// Searches each of `positions` to `depth`; expected < 0: no fingerprint
// to check.
template <size_t kCount>
int benchSearch(const char* const (&positions)[kCount], int depth, int threads, int64_t expected) {
  // The global settings are fixed before the first search, so that each run starts from the same
  // state whatever the front end installed.
  setProtocolWriter(silentOutput);
  game.uciMode = 0;
  game.learningEnabled = 0;
  game.moveNumber = 1;
  settings.lastBookMove = 0;
  if (!resizeHashTables(kSearchHashExponent) || !resizePawnHash(kSearchPawnHashExponent)) {
    std::printf("cannot allocate the tables\n");
    return 1;
  }
  int64_t totalNodes = 0, totalMillis = 0, totalMillisOne = 0;
  int index = 0;
  for (const char* fen : positions) {
    ++index;
    int64_t nodes, millis, nodesOne = 0, millisOne = 0;
    // The one-thread run comes first only to give a time to compare with. searchOnce empties the
    // tables each time, so the second run gains nothing from the first.
    if (threads > 1 && !searchOnce(fen, depth, 1, nodesOne, millisOne)) return 1;
    if (!searchOnce(fen, depth, threads, nodes, millis)) {
      std::printf("illegal position: %s\n", fen);
      return 1;
    }
    // Only the run on the requested thread count enters the node total and thus the fingerprint;
    // the nodes of the extra one-thread run are dropped.
    totalNodes += nodes;
    totalMillis += millis;
    totalMillisOne += millisOne;
    // runSearchBench reads this line back from another bench program: the index with its colon,
    // the count, the word "nodes", the time and "ms". A change to these first five words breaks
    // `compare` between builds that differ in it.
    std::printf("%2d: %12" PRId64 " nodes %7" PRId64 " ms %10" PRId64 " nodes per second", index, nodes, millis,
                static_cast<int64_t>(perSecond(static_cast<uint64_t>(nodes), millis)));
    if (threads > 1) std::printf("   1 thread %7" PRId64 " ms", millisOne);
    std::printf("\n");
  }
  std::printf("total: %" PRId64 " nodes, %" PRId64 " ms, %" PRId64 " nodes per second (depth %d, %d thread%s)\n",
              totalNodes, totalMillis, static_cast<int64_t>(perSecond(static_cast<uint64_t>(totalNodes), totalMillis)),
              depth, threads, threads > 1 ? "s" : "");
  // A ratio above 1 means that the threads together reached the depth sooner: 9000 ms on one
  // thread against 5000 ms on two prints 1.80.
  if (threads > 1)
    std::printf("time to depth: 1 thread %" PRId64 " ms, %d threads %" PRId64 " ms, ratio %.2f\n", totalMillisOne,
                threads, totalMillis, totalMillis > 0 ? static_cast<double>(totalMillisOne) / totalMillis : 0.0);
  if (expected >= 0) {
    bool match = totalNodes == expected;
    std::printf("fingerprint: %" PRId64 " nodes, expected %" PRId64 ": %s\n", totalNodes, expected,
                match ? "match" : "MISMATCH");
    return match ? 0 : 1;
  }
  return 0;
}

// ------------------------------------------------------------ evaluation

// A position ready for evaluate at ply 1, as the search's root would be.
struct EvalPosition {
  // Held as copies, so a position can be put back into the context many times without parsing a
  // FEN or replaying moves.
  Position pos;
  PlyState state;
  int side;
};

// The side is handed in separately because the current one is kept in boardState, not in the
// context. The state is taken from ply 0, the root of the position just set up.
EvalPosition capture(const SearchContext& ctx, int side) { return {ctx.pos, ctx.plyState[0], side}; }

// benchEval and benchTrain share this list. Changing it alters the checksum of the fixed positions
// as well as the training run, and `compare` then reports a difference against a build with the
// old list.
const char* const evalBenchFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9",
    "2kr1b1r/pbpq1ppp/1pn1pn2/3p4/3P1B2/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9",
    "r1bq1rk1/pp1nbppp/2n1p3/2ppP3/3P1P2/2PB1N2/PP1N2PP/R1BQK2R w KQ - 0 9",
    "8/5pk1/6p1/1P6/8/6P1/5PK1/2r2R2 w - - 0 1",
    "8/pp3k2/4pn2/8/3P4/2B2P2/PP3K2/8 w - - 0 1",
    "8/8/8/4k3/8/8/8/1NB1K3 w - - 0 1",
};

// Positions of random games from the start, one per half-move.
std::vector<EvalPosition> randomWalk(int count) {
  SearchContext& ctx = mainContext();
  // The seed is fixed and the output of std::mt19937 is set by the standard, so the same move
  // generator yields the same walk on each run. The choice below takes a plain remainder, since
  // the standard distributions may differ between libraries.
  std::mt19937 random(20261218);
  std::vector<EvalPosition> out;
  // Sized in advance because the generator writes through a raw pointer and returns the end of
  // what it wrote.
  std::vector<Move> moves(kMaxMovesPerPosition), legal;
  // Plays game after game until `count` positions are collected. A game ends after 160 half-moves,
  // when no legal move is left, or as soon as the count is reached, so the result holds exactly
  // `count` entries.
  while (static_cast<int>(out.size()) < count) {
    setStartPosition(ctx.plyState[0]);
    boardState.sideToMove = kWhite;
    for (int ply = 0; ply < 160 && static_cast<int>(out.size()) < count; ++ply) {
      // Captured before a move is chosen, so the final position of a mate or stalemate is included
      // as well.
      out.push_back(capture(ctx, boardState.sideToMove));
      Move* end = generateAllMoves(&ctx, 0, boardState.sideToMove, moves.data());
      legal.clear();
      for (Move* m = moves.data(); m < end; ++m) {
        // The generated moves are not yet checked for legality. One that takes the king is dropped
        // before it is tried on the board.
        if (moveCaptured(*m) == kKing) continue;
        // Legality is tested by playing the move, asking whether the mover's own king stands
        // attacked, and taking the move back. The side stays that of the mover throughout, and the
        // unmake has to follow on either outcome, or the next move would be tried on a changed
        // board.
        makeMove(&ctx, 0, *m, boardState.sideToMove);
        if (!kingAttacked(&ctx, boardState.sideToMove)) legal.push_back(*m);
        unmakeMove(&ctx, 0, *m, boardState.sideToMove);
      }
      // Checkmate or stalemate: the outer loop starts a new game. Leaving here also keeps the
      // remainder below from dividing by zero.
      if (legal.empty()) break;
      playGameMove(&ctx, legal[random() % legal.size()]);
      // The turn passes only after the move has been played, since the tests above need the
      // mover's side.
      boardState.sideToMove ^= 1;
    }
  }
  return out;
}

// Full evaluations of each position `rounds` times: each fixed position
// over and over, the random-walk ones in game order (neighbours share pawn
// structures), starting from an empty pawn hash.
void timeEvaluations(const char* label, const std::vector<EvalPosition>& set, int rounds, bool repeatEach) {
  SearchContext& ctx = mainContext();
  clearPawnHash();
  uint64_t probes0, hits0, probes1, hits1, probesFirst = 0, hitsFirst = 0;
  // The statistics are running totals, so they are read before and after and only the differences
  // are printed.
  pawnHashStatistics(&probes0, &hits0);
  uint64_t count = 0;
  int64_t checksum = 0;
  int64_t start = platform::tickMillis();
  // Restores a captured position and evaluates it at ply 1. It overwrites the main context, so
  // whatever position stood there is gone after a timing run.
  auto run = [&](const EvalPosition& e) {
    ctx.pos = e.pos;
    // Ply 1 is the one evaluated; ply 0 gets the same state, so that no ply below it keeps that of
    // another position.
    ctx.plyState[0] = ctx.plyState[1] = e.state;
    // The checksum adds up the score of every evaluation, repetitions included. It therefore
    // depends on the number of rounds, and two builds can be compared only with the same COUNT.
    checksum += evaluate(&ctx, 1, e.side, -kFullWindow, kFullWindow);
    ++count;
  };
  if (repeatEach) {
    for (const EvalPosition& e : set)
      for (int r = 0; r < rounds; ++r) run(e);
  } else {
    for (int r = 0; r < rounds; ++r) {
      for (const EvalPosition& e : set) run(e);
      // The first pass is noted separately because later passes meet pawn structures that the
      // first has already stored, which raises the overall hit rate.
      if (r == 0) pawnHashStatistics(&probesFirst, &hitsFirst);
    }
  }
  int64_t millis = platform::tickMillis() - start;
  pawnHashStatistics(&probes1, &hits1);
  auto rate = [](uint64_t hits, uint64_t probes) {
    // Without a single probe the rate is given as 0 instead of dividing by zero.
    return probes ? 100.0 * static_cast<double>(hits) / static_cast<double>(probes) : 0.0;
  };
  std::printf("%s: %" PRIu64 " evaluations, %" PRId64 " ms, %" PRIu64 " evaluations per second, pawn hash hits %.1f%%",
              label, count, millis, perSecond(count, millis), rate(hits1 - hits0, probes1 - probes0));
  if (!repeatEach) std::printf(" (first pass %.1f%%)", rate(hitsFirst - hits0, probesFirst - probes0));
  // runEvalChecksums searches the output for ", checksum " and takes the rest of the line as the
  // number, so nothing may follow it here.
  std::printf(", checksum %" PRId64 "\n", checksum);
}

int benchEval(int count) {
  resizePawnHash(17);
  std::vector<EvalPosition> fixed;
  for (const char* fen : evalBenchFens) {
    if (!parseFen(&mainContext(), fen)) {
      std::printf("illegal position: %s\n", fen);
      return 1;
    }
    fixed.push_back(capture(mainContext(), boardState.sideToMove));
  }
  // COUNT is spread evenly and rounded down: 1000000 over the 12 positions makes 83333 each,
  // 999996 in all. A COUNT below 12 still evaluates each position once.
  int perPosition = count / static_cast<int>(fixed.size());
  timeEvaluations("fixed positions", fixed, perPosition > 0 ? perPosition : 1, true);
  std::vector<EvalPosition> walk = randomWalk(100000);
  // 1000000 makes 10 passes over the 100000 positions of the walk. A COUNT below 100000 still
  // makes one full pass, so it then evaluates more positions than asked for.
  int rounds = count / static_cast<int>(walk.size());
  timeEvaluations("random-walk positions", walk, rounds > 0 ? rounds : 1, false);
  return 0;
}

// ------------------------------------------------------------ profile training

// The run that trains the profile-guided build (CMakeLists.txt): a search
// of the evaluation bench's positions, which are not the middle games that
// the engine's speed is compared on, to a depth that takes a few seconds in
// the instrumented program.  The program returns from main, which writes
// the profile.
constexpr int kTrainDepth = 8;

// The -1 switches off the fingerprint check, so the status depends only on whether the searches
// could run.
int benchTrain() { return benchSearch(evalBenchFens, kTrainDepth, 1, -1); }

// ------------------------------------------------------------ side by side

// Per-position node counts and times of one `search DEPTH` run of a bench
// program.
struct SearchRun {
  // Both vectors have one entry per position, in the order printed, so the same index means the
  // same position.
  std::vector<int64_t> nodes, millis;
};

// A number that a bench program printed: the whole word decimal within the
// bounds; a word that is not is named, and the run is refused.
template <typename Number>
std::optional<Number> readPrinted(const std::string& program, std::string_view word, Number lowest, Number highest) {
  std::optional<Number> number = parseNumberArgument<Number>(word, lowest, highest);
  // The word is a view without a terminating zero, hence the precision in the format.
  if (!number)
    std::printf("%s printed \"%.*s\" where a whole number from %s to %s belongs\n", program.c_str(),
                static_cast<int>(word.size()), word.data(), std::to_string(lowest).c_str(),
                std::to_string(highest).c_str());
  return number;
}

// `sum` += `count`; false when the sum would pass int64_t.
bool addCount(int64_t& sum, int64_t count) {
  // Compares by subtraction because the addition itself could overflow: with `sum` 5 below the
  // maximum, a count of 6 is refused and `sum` stays as it was. Neither value may be negative;
  // readPrinted's lower bound of 0 sees to that.
  if (count > INT64_MAX - sum) return false;
  sum += count;
  return true;
}

// Reads the lines "INDEX: NODES nodes MILLIS ms ..." of the output.
bool runSearchBench(const std::string& program, int depth, SearchRun& run) {
  std::string out;
  // No thread count is passed, so the program runs on its default. A status other than 0 discards
  // the whole output.
  if (platform::runProgram({program, "search", std::to_string(depth)}, out) != 0) return false;
  run = SearchRun{};
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string index, nodes, nodesWord, millis, msWord;
    // Picks out the lines of single positions. In "12:" the first character that is no digit is
    // the last one, so it passes; "total:" starts with a letter and is skipped, and the length
    // test refuses a lone colon.
    if (!(words >> index >> nodes >> nodesWord >> millis >> msWord) || nodesWord != "nodes" || msWord != "ms" ||
        index.size() < 2 || index.back() != ':' ||
        index.find_first_not_of("0123456789") != index.size() - 1)
      continue;
    const std::optional<int64_t> nodeCount = readPrinted<int64_t>(program, nodes, 0, INT64_MAX);
    const std::optional<int64_t> millisCount = readPrinted<int64_t>(program, millis, 0, INT64_MAX);
    // Ends the run instead of skipping the line, because a dropped line would shift the later
    // positions against those of the other program.
    if (!nodeCount || !millisCount) return false;
    run.nodes.push_back(*nodeCount);
    run.millis.push_back(*millisCount);
  }
  return !run.nodes.empty();
}

// The evaluation checksums that `eval COUNT` prints, in order.
bool runEvalChecksums(const std::string& program, int count, std::vector<long long>& sums) {
  std::string out;
  if (platform::runProgram({program, "eval", std::to_string(count)}, out) != 0) return false;
  sums.clear();
  const std::string mark = ", checksum ";
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const size_t start = at + mark.size();
    // The number runs up to the line end. If no newline follows, the length becomes huge and
    // substr stops at the end of the output.
    const std::string_view word = std::string_view(out).substr(start, out.find('\n', start) - start);
    const std::optional<long long> sum = readPrinted<long long>(program, word, LLONG_MIN, LLONG_MAX);
    if (!sum) return false;
    sums.push_back(*sum);
  }
  return !sums.empty();
}

// Both programs search the same positions in turn, the order alternating
// from round to round, so a difference in speed is measured on the same
// machine at the same time.  Fails when node counts or evaluation
// checksums differ.
int benchCompare(const std::string& self, const std::string& other, int depth, int rounds) {
  // Both programs get the same count, without which the checksums could not agree. It makes 33333
  // evaluations of each fixed position and 4 passes over the random walk.
  const int kEvalCount = 400000;
  std::vector<long long> selfSums, otherSums;
  if (!runEvalChecksums(self, kEvalCount, selfSums) || !runEvalChecksums(other, kEvalCount, otherSums)) {
    std::printf("cannot run the evaluation bench of %s or %s\n", self.c_str(), other.c_str());
    return 1;
  }
  // A difference is only noted here; the speed is still measured, and the verdict comes at the end
  // with the node counts.
  const bool sameEval = selfSums == otherSums;
  // Returns the failure status, so that a caller can report and leave in one statement.
  auto tooLarge = [&] {
    std::printf("the times or node counts of %s and %s are too large to add\n", self.c_str(), other.c_str());
    return 1;
  };
  // Every sum is checked: the times come from the other program's output.
  std::vector<int64_t> nodes, selfMillis, otherMillis;
  int64_t totalNodes = 0, allSelf = 0, allOther = 0;
  // -1 marks that no round has finished. It cannot be mistaken for a time, since negative times
  // are refused when the output is read.
  int64_t bestSelf = -1, bestOther = -1;
  bool sameNodes = true;
  for (int round = 0; round < rounds; ++round) {
    SearchRun a, b;
    // This program goes first in rounds 1, 3 and so on, the other in the even ones. Whatever the
    // order, `a` holds this program's run and `b` the other's.
    const bool selfFirst = round % 2 == 0;
    const bool ok = selfFirst ? runSearchBench(self, depth, a) && runSearchBench(other, depth, b)
                              : runSearchBench(other, depth, b) && runSearchBench(self, depth, a);
    // The loops below pair both runs by index, so unequal numbers of positions cannot be compared.
    if (!ok || a.nodes.size() != b.nodes.size()) {
      std::printf("cannot run the search bench of %s or %s\n", self.c_str(), other.c_str());
      return 1;
    }
    // This program's first run supplies the reference counts for both programs in each round. They
    // are added up once here and multiplied by the number of rounds for the speeds.
    if (nodes.empty()) {
      nodes = a.nodes;
      selfMillis.assign(nodes.size(), 0);
      otherMillis.assign(nodes.size(), 0);
      for (int64_t count : nodes)
        if (!addCount(totalNodes, count)) return tooLarge();
    }
    int64_t totalSelf = 0, totalOther = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      // Unequal counts do not stop the comparison; they show up in the summary and in the exit
      // status.
      if (a.nodes[i] != nodes[i] || b.nodes[i] != nodes[i]) sameNodes = false;
      if (!addCount(selfMillis[i], a.millis[i]) || !addCount(otherMillis[i], b.millis[i]) ||
          !addCount(totalSelf, a.millis[i]) || !addCount(totalOther, b.millis[i]))
        return tooLarge();
    }
    if (!addCount(allSelf, totalSelf) || !addCount(allOther, totalOther)) return tooLarge();
    // The fastest round is kept beside the sums, as the one least disturbed by other load on the
    // machine.
    if (bestSelf < 0 || totalSelf < bestSelf) bestSelf = totalSelf;
    if (bestOther < 0 || totalOther < bestOther) bestOther = totalOther;
    std::printf("round %d: this %" PRId64 " ms, other %" PRId64 " ms\n", round + 1, totalSelf, totalOther);
    // Shows each round as it ends, even when the output goes to a file or pipe and would otherwise
    // be buffered.
    std::fflush(stdout);
  }
  // Callers pass the other program's time first, so a value above 1 means that this build is
  // faster: 1200 ms against 1000 ms gives 1.20.
  auto ratio = [](int64_t slow, int64_t fast) {
    return fast > 0 ? static_cast<double>(slow) / static_cast<double>(fast) : 0.0;
  };
  std::printf("position        nodes   this nodes/s  other nodes/s  speed-up\n");
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The times are sums over all rounds, so the nodes are multiplied to match: 50000 nodes in 3
    // rounds that took 300 ms together give 500000 per second.
    const uint64_t n = static_cast<uint64_t>(nodes[i]) * static_cast<uint64_t>(rounds);
    std::printf("%8zu %12" PRId64 " %14" PRIu64 " %14" PRIu64 " %9.2f\n", i + 1, nodes[i], perSecond(n, selfMillis[i]),
                perSecond(n, otherMillis[i]), ratio(otherMillis[i], selfMillis[i]));
  }
  const uint64_t n = static_cast<uint64_t>(totalNodes) * static_cast<uint64_t>(rounds);
  std::printf("total    %12" PRId64 " %14" PRIu64 " %14" PRIu64 " %9.2f   (depth %d, %d rounds)\n", totalNodes,
              perSecond(n, allSelf), perSecond(n, allOther), ratio(allOther, allSelf), depth, rounds);
  std::printf("best round: this %" PRId64 " ms, other %" PRId64 " ms, speed-up %.2f\n", bestSelf, bestOther,
              ratio(bestOther, bestSelf));
  std::printf("node counts: %s\n", sameNodes ? "identical" : "DIFFERENT");
  std::printf("evaluation checksums: %s\n", sameEval ? "identical" : "DIFFERENT");
  return sameNodes && sameEval ? 0 : 1;
}

// ------------------------------------------------------------ a move made at once

// The dialogue of a GUI on an almost empty clock: Black has 7 ms, so the
// engine moves at once; every reply is timed from the "go" written to the
// "bestmove" read.  Two engines, one on each thread count, answer in turn,
// so that both meet the same machine.  Run under `taskset -c N` with
// --busy, the engines share one core with a busy loop, as on a loaded
// machine.
constexpr const char* kInstantPosition = "position fen 1R6/8/4k3/8/8/8/K7/7r b - - 0 1";
constexpr const char* kInstantGo = "go wtime 637 btime 7 winc 0 binc 0";
// The limit that replies are counted against. It has to agree with the btime in kInstantGo.
constexpr double kInstantClockMillis = 7.0;

// An engine program in UCI on two pipes.
class UciEngine {
 public:
  // Asks the engine to quit, kills it if it cannot be reaped, and closes the pipes last. The
  // result of the send is ignored because an engine that is already gone is dealt with by the
  // steps that follow.
  ~UciEngine() {
    if (child_.pid < 0) return;
    send("quit");
    if (!platform::reapChild(child_.pid, 5000)) platform::killChild(child_.pid);
    platform::closeDescriptor(child_.input);
    platform::closeDescriptor(child_.output);
  }
  // The engine is started with `directory` as its directory, so that its files land where
  // ScratchDirectory removes them.
  bool start(const std::string& program, const std::string& directory) {
    std::string error;
    if (platform::startChildProcess(program, {program}, directory, 0, child_, error)) return true;
    std::printf("cannot start %s: %s\n", program.c_str(), error.c_str());
    return false;
  }
  bool send(const std::string& line) {
    // UCI commands end with a newline; it is added here, so callers pass the line without one.
    const std::string text = line + "\n";
    return platform::writeAllNoSignal(child_.input, text.data(), text.size());
  }
  // Reads lines until one begins with `prefix`; false at the end of the
  // engine's output.
  bool waitFor(const char* prefix) {
    for (;;) {
      // Lines already buffered are used up before more is read. If one read brings "id name X",
      // "uciok" and half of a third line, the first is dropped, the second matches and the half
      // stays in pending_ for the next call.
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        const bool match = pending_.compare(0, std::strlen(prefix), prefix) == 0;
        pending_.erase(0, end + 1);
        if (match) return true;
        continue;
      }
      char buffer[4096];
      const long n = platform::readSome(child_.output, buffer, sizeof buffer);
      // The end of the output and a read error are treated alike: no further line can come.
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  platform::ChildProcess child_;
  // Output read but not yet consumed. It must outlast a call, since one read may end in the middle
  // of a line or hold several.
  std::string pending_;
};

// A fresh directory for the engines' files (their learning), removed at
// the end.
struct ScratchDirectory {
  // Stays empty when no directory could be made, which benchInstant checks before it starts
  // anything.
  std::filesystem::path path;
  ScratchDirectory() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    // A name that already exists makes create_directory return false without an error, and the
    // next index is tried. A real error, including one from the lookup of the temporary directory,
    // ends the loop.
    for (int i = 0; !error && i < 100 && path.empty(); ++i) {
      const std::filesystem::path tried =
          base / ("tolvane-bench-instant-" + std::to_string(platform::tickMillis()) + "-" + std::to_string(i));
      if (std::filesystem::create_directory(tried, error)) path = tried;
    }
  }
  ~ScratchDirectory() {
    // The error is collected and dropped, so that a file that cannot be removed does not raise an
    // exception from a destructor.
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
};

struct ReplyTimes {
  std::vector<double> millis;
  // Needs at least one time, since it reads the last element. The lower bound of 1 on REPLIES
  // provides it, and the print is reached only when every reply arrived.
  void print(const char* label) const {
    std::vector<double> sorted = millis;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    // An even number of times takes the mean of the middle two: 1, 2, 3 and 4 ms give 2.5 ms.
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    const long over = std::count_if(sorted.begin(), sorted.end(), [](double t) { return t > kInstantClockMillis; });
    std::printf("%-10s median %.2f ms, max %.2f ms, over %.0f ms: %ld of %zu\n", label, median, sorted.back(),
                kInstantClockMillis, over, n);
  }
};

int benchInstant(const std::string& program, int replies, bool busy) {
  // Declared before the engines, so it is destroyed after them: the directory is removed only once
  // both have ended.
  ScratchDirectory directory;
  if (directory.path.empty()) {
    std::printf("cannot make a directory for the engines\n");
    return 1;
  }
  std::atomic<bool> done{false};
  // A running thread has to be joined before this object is destroyed, or the program terminates.
  // Failures below therefore set `status` instead of returning, so that each path reaches the
  // join.
  std::thread busyLoop;
  if (busy) busyLoop = std::thread([&done] {
    while (!done.load(std::memory_order_relaxed)) {
    }
  });
  int status = 0;
  {
    UciEngine engines[2];
    ReplyTimes times[2];
    // The first engine gets one thread and the second two. Options are sent after "uciok", and
    // "readyok" confirms that they have been taken in before the first position.
    for (int k = 0; k < 2 && status == 0; ++k) {
      if (!engines[k].start(program, directory.path.string()) || !engines[k].send("uci") ||
          !engines[k].waitFor("uciok") || !engines[k].send("setoption name Threads value " + std::to_string(k + 1)) ||
          !engines[k].send("isready") || !engines[k].waitFor("readyok"))
        status = 1;
    }
    for (int i = 0; i < replies && status == 0; ++i) {
      for (int k = 0; k < 2 && status == 0; ++k) {
        UciEngine& e = engines[k];
        // The position is sent and confirmed by "readyok" before the clock starts, so only the
        // answer to "go" is measured.
        if (!e.send(kInstantPosition) || !e.send("isready") || !e.waitFor("readyok")) {
          status = 1;
          break;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!e.send(kInstantGo) || !e.waitFor("bestmove")) {
          status = 1;
          break;
        }
        // Includes the trip through both pipes, as a GUI would see it.
        times[k].millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
    }
    // Times are printed only after a full run; one missing answer discards them all.
    if (status == 0) {
      std::printf("move made at once: %s, %s\n%d replies each, the two engines in turn (%s%s)\n", kInstantPosition,
                  kInstantGo, replies, program.c_str(), busy ? ", a busy loop beside them" : "");
      times[0].print("1 thread:");
      times[1].print("2 threads:");
    } else {
      std::printf("the engine %s did not answer\n", program.c_str());
    }
  }
  // The engines have been shut down at the end of the block above, so the busy loop runs beside
  // them to the last.
  done.store(true);
  if (busyLoop.joinable()) busyLoop.join();
  return status;
}

// The engine program beside this one.
std::string engineBesideBench() {
  // The address of a function in this program leads to the file it was loaded from, so the engine
  // is found whatever the current directory is.
  const std::filesystem::path self = platform::modulePathOf(reinterpret_cast<const void*>(&engineBesideBench));
  return (self.parent_path() / "deeptolvane7").string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return kUsageStatus;
  }
  // Every command relies on this setup. The main context has to exist before the start position is
  // written into its ply 0.
  installFrontEndState();
  initBoardTables();
  ensureMainContext();
  setStartPosition(mainContext().plyState[0]);
  std::string command = argv[1];
  // Each command also checks its number of arguments; one that does not fit falls through to the
  // usage at the end.
  if (command == "perft" && argc == 4) {
    int depth;
    if (!readArgument("DEPTH", argv[3], 0, kMaxPerftDepth, depth)) return kUsageStatus;
    return benchPerft(argv[2], depth);
  }
  if (command == "perft-file" && argc == 3) return benchPerftFile(argv[2]);
  if (command == "search") {
    // Called for `search` and `train`, the two commands that run think in this process.
    platform::markMainThread();
    // Positional DEPTH and THREADS, and the node total to check.
    std::vector<const char*> numbers;
    // -1 means that no total was given. It cannot be typed in, since the lower bound for TOTAL is
    // 0.
    int64_t expected = -1;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--expect") == 0) {
        if (i + 1 == argc) {
          usage();
          return kUsageStatus;
        }
        // The type is spelled out because the bounds 0 and INT64_MAX have different types and the
        // template could not deduce one from them.
        if (!readArgument<int64_t>("TOTAL", argv[++i], 0, INT64_MAX, expected)) return kUsageStatus;
      } else {
        numbers.push_back(argv[i]);
      }
    }
    if (numbers.size() > 2) {
      usage();
      return kUsageStatus;
    }
    int depth = 9, threads = 1;
    // The first free number is DEPTH and the second THREADS, wherever --expect stands between
    // them.
    if (numbers.size() >= 1 && !readArgument("DEPTH", numbers[0], 1, kMaxSearchDepth, depth)) return kUsageStatus;
    if (numbers.size() >= 2 && !readArgument("THREADS", numbers[1], 1, kMaxThreads, threads)) return kUsageStatus;
    return benchSearch(kSearchPositions, depth, threads, expected);
  }
  if (command == "train" && argc == 2) {
    platform::markMainThread();
    return benchTrain();
  }
  if (command == "compare" && argc >= 3 && argc <= 5) {
    int depth = 9, rounds = 3;
    if (argc >= 4 && !readArgument("DEPTH", argv[3], 1, kMaxSearchDepth, depth)) return kUsageStatus;
    if (argc >= 5 && !readArgument("ROUNDS", argv[4], 1, kMaxRounds, rounds)) return kUsageStatus;
    // argv[0] is used to start this same program again as a child, so both sides are measured
    // through the same route.
    return benchCompare(argv[0], argv[2], depth, rounds);
  }
  if (command == "instant") {
    int replies = kDefaultReplies;
    bool busy = false, repliesGiven = false;
    std::string program;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--busy") == 0) {
        busy = true;
      } else if (std::strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
        // Reached only when a value follows. A trailing --engine is taken for REPLIES instead and
        // refused, as a number or as one argument too many.
        program = argv[++i];
      } else if (!repliesGiven) {
        if (!readArgument("REPLIES", argv[i], 1, kMaxReplies, replies)) return kUsageStatus;
        repliesGiven = true;
      } else {
        usage();
        return kUsageStatus;
      }
    }
    // The engine beside this program is looked up only when none was named.
    return benchInstant(program.empty() ? engineBesideBench() : program, replies, busy);
  }
  if (command == "eval" && argc <= 3) {
    int count = kDefaultEvalCount;
    if (argc == 3 && !readArgument("COUNT", argv[2], 1, kMaxEvalCount, count)) return kUsageStatus;
    return benchEval(count);
  }
  // Reached by an unknown command and by a known one with the wrong number of arguments.
  usage();
  return kUsageStatus;
}
