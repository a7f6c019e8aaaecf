#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "board/edition.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "frontend/output.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/search.h"

GameState game;

namespace {
// What a UCI interface takes to read the engine's move and pass it on: kept
// off both times of the allocation.
constexpr int kUciGuiDelayMillis = 300;
}  // namespace

namespace {
// The book moves that "bk" and the analysis show, in the dialect's form.
void printBookMoves(const char* list) {
  if (game.xboardMode)
    protocolPrintf(settings.icsMode ? "whisper Book : %s\n" : "0 0 0 0 Book : %s\n", list);
  else
    protocolPrintf("Book: %s\n", list);
}
}  // namespace

void installFrontEndState() {
  searchInputs.game = &game;
  searchInputs.settings = &settings;
  bookInputs.bookPath = settings.bookPath;
  bookInputs.uciMode = &game.uciMode;
  bookInputs.nodebugMode = &game.nodebugMode;
  bookInputs.learningEnabled = &game.learningEnabled;
  bookInputs.finalScore = &game.finalScore;
  bookInputs.message = engineMessage;
  bookInputs.showMoves = printBookMoves;
}

namespace {
// A clock reported more than one reading's grain (the WinBoard dialect's
// centisecond) above the one expected was credited (a new game, a time
// control, a move taken back): no cost is measured.  A loss above a tenth
// of a second counts as a tenth: one stall of the machine is no cost of
// every move.  The grain of two readings enters each measure (up to a
// centisecond either way), and what it adds to one it takes from the
// next: the estimate is the mean of the first 16 measures, whose grain
// cancels but for a centisecond over them all, and then moves a sixteenth
// of the way each move, so that a machine that grows busy shows within a
// few moves.
constexpr int64_t kClockReadingGrainMillis = 10;
constexpr int64_t kMostInterfaceCostMillis = 100;
constexpr int32_t kInterfaceCostSmoothing = 16;

// The engine's own shortest move is read to the millisecond of the
// engine's clock, without that grain, and it spreads: on a core shared
// with another process a move made at once is now and then put aside for
// the other's time slice.  The measure follows a longer move a quarter of
// the way and a shorter one a sixteenth, so that it stands among the
// longer ones.  A move made at once lasts at least the millisecond of its
// hard limit, and one stall of the machine is no cost of every move.
constexpr int64_t kShortestMoveRise = 4;
constexpr int64_t kShortestMoveFall = 16;
constexpr int64_t kLeastShortestMoveMillis = 1;
constexpr int64_t kMostShortestMoveMillis = 100;
// Until it is measured the engine's own shortest move counts as 2 ms, and
// until the interface's part is measured it counts as 8 ms, a move as the
// unmeasured move's 10 ms at least.
constexpr int64_t kUnmeasuredShortestMoveMicros = 2000;
constexpr int64_t kUnmeasuredInterfaceCostMicros = 8000;

// Moves `estimate` the `smoothing`-th part of the way to `sample`, or sets
// it to the first sample.
void smoothInto(int64_t& estimate, bool& measured, int64_t sample, int64_t smoothing) {
  estimate = measured ? estimate + (sample - estimate) / smoothing : sample;
  measured = true;
}

// On a core shared with another process a move made at once is put aside
// for the other's time slice now and then, mostly after its first time
// check, and the interface's part of it too: the whole is stretched by the
// engine's share of the processor in its searches (a quarter at least, as
// the search measures it), each search moving the share a quarter of the
// way.
constexpr int32_t kFullShare = 1000;
constexpr int32_t kLeastShare = 250;
constexpr int32_t kShareSmoothing = 4;

// The measures of a move made at once keep a quarter more for their
// spread and for a machine that grows busier.
constexpr int64_t kCostSpreadQuarters = 5;

// What the clock's reserve counts for a move made at once on the
// interface's clock (microseconds; -1 while nothing is measured): the
// measures with room for their spread; with only the engine's own part
// measured, that part and the interface's 8 ms, 10 ms at least.
int64_t measuredMoveCost() {
  if (!game.interfaceCostMeasured && !game.shortestMoveMeasured) return -1;
  const int64_t own = game.shortestMoveMeasured ? game.shortestMoveMicros : kUnmeasuredShortestMoveMicros;
  const int64_t interface =
      game.interfaceCostMeasured ? std::max<int64_t>(game.interfaceCostMicros, 0) : kUnmeasuredInterfaceCostMicros;
  const int64_t cost = (own + interface) * kFullShare / std::max(game.processorShare, kLeastShare);
  return game.interfaceCostMeasured ? cost * kCostSpreadQuarters / 4 : std::max(cost, kUnmeasuredMoveCostMicros);
}

// What the interface's clock lost beyond the clock expected, as a measure
// of its cost (a clock credited, as at a time control, measures nothing).
void measureInterfaceCost(int64_t reportedMillis) {
  const int64_t lost = game.expectedClockMillis - reportedMillis;
  if (lost < -kClockReadingGrainMillis) return;
  game.interfaceCostSamples = std::min(game.interfaceCostSamples + 1, kInterfaceCostSmoothing);
  smoothInto(game.interfaceCostMicros, game.interfaceCostMeasured, std::min(lost, kMostInterfaceCostMillis) * 1000,
             game.interfaceCostSamples);
}
}  // namespace

void reportOwnClock(int64_t millis, int side) {
  // A reading is measured against the clock expected (pending only while
  // one is); the side of a WinBoard reading shows only when the engine
  // next searches, and until then it waits.
  game.clockReportPending = game.clockExpected;
  game.reportedClockMillis = millis;
  setOwnClock(millis);
  if (side != kEngineClock) measureClockReportFor(side);
}

void measureClockReportFor(int side) {
  if (!game.clockReportPending) return;
  if (side == game.expectedClockSide) measureInterfaceCost(game.reportedClockMillis);
  game.clockExpected = game.clockReportPending = false;
}

void expectOwnClock(int side) {
  game.clockExpected = true;
  game.clockReportPending = false;
  game.expectedClockSide = side;
  game.expectedClockMillis = game.ownTimeMillis;
}

void forgetExpectedClock() { game.clockExpected = game.clockReportPending = false; }

void noteShortestMove(int64_t micros, int32_t share) {
  if (share >= 0) game.processorShare += (std::min(share, kFullShare) - game.processorShare) / kShareSmoothing;
  if (micros >= 0) {
    const int64_t sample = std::clamp(micros, kLeastShortestMoveMillis * 1000, kMostShortestMoveMillis * 1000);
    smoothInto(game.shortestMoveMicros, game.shortestMoveMeasured, sample,
               sample > game.shortestMoveMicros ? kShortestMoveRise : kShortestMoveFall);
  }
}

void noteMoveScore(int side, int32_t score) {
  game.finalScore = game.lastMoveScore = score;
  game.finalScoreOf[side] = game.lastMoveScoreOf[side] = score;
  game.moveScoreKnown[side] = true;
  game.lastMoveScoreTakenBack = false;
}

void forgetMoveScores() {
  game.finalScore = 0;
  game.lastMoveScore = kBookMoveScore;
  game.moveScoreKnown[kWhite] = game.moveScoreKnown[kBlack] = false;
  game.lastMoveScoreTakenBack = false;
}

SearchLimits gameSearchLimits() {
  SearchLimits limits;
  limits.depth = game.depthLimit;
  limits.moveTimeMillis = game.fixedMoveTimeMillis;
  limits.clockMillis = game.ownTimeMillis;
  limits.incrementMillis = game.incrementMillis;
  limits.moveCostMicros = measuredMoveCost();
  limits.movesToGo = game.movesToGo;
  limits.suddenDeath = game.periodMoves[game.currentPeriod] == kRestOfGameMoves;
  limits.firstPeriodSuddenDeath = game.periodMoves[0] == kRestOfGameMoves;
  limits.clockRunning = game.clockStarted != 0;
  return limits;
}

SearchRequest gameSearchRequest(int side) {
  SearchRequest request;
  request.side = side;
  request.mode = game.analyzing ? SearchMode::kAnalyze : game.pondering ? SearchMode::kPonder : SearchMode::kThink;
  request.untilStopped = game.infiniteSearch != 0;
  request.ponderHit = game.ponderHit != 0;
  request.limits = gameSearchLimits();
  request.startLine = game.gamePv;
  // A game that has left the book rarely comes back to it.
  request.askBook = game.moveNumber <= settings.lastBookMove + 2;
  // The scores of this side's own last move; before either side has one,
  // the game's.  Where only the other side has one, its line and score say
  // nothing of this side's: the search starts afresh, its change unknown.
  const bool ownScore = game.moveScoreKnown[side];
  const bool otherSidesOnly = !ownScore && game.moveScoreKnown[side ^ 1];
  request.previousScore = ownScore ? game.finalScoreOf[side] : game.finalScore;
  request.lastMoveScore = ownScore ? game.lastMoveScoreOf[side] : otherSidesOnly ? kBookMoveScore : game.lastMoveScore;
  if (game.lastMoveScoreTakenBack) request.lastMoveScore = kBookMoveScore;
  if (otherSidesOnly) request.startLine.depth = request.startLine.length = 0;
  // The rules of the dialect.
  const bool uci = game.uciMode.load() != 0;
  request.multiPvLines = uci ? settings.multiPv : 1;
  request.guiDelayMillis = uci ? kUciGuiDelayMillis : 0;
  request.holdMoveUntilReleased = uci;
  request.waitAtDepthLimitWhilePondering = uci;
  request.readPonderInputAfterFirstLine = uci;
  request.useTablebaseSwitch = uci;
  request.reportRefutations = uci && game.showRefutations && isReferenceEdition();
  request.allocateTimeAtPonderHit = !uci;
  return request;
}

SearchResult runGameSearch(SearchContext* ctx, int side) {
  game.engineSide = side;
  const SearchResult result = think(ctx, gameSearchRequest(side));
  if (result.fromBook) settings.lastBookMove = game.moveNumber;
  game.lastSearch = result;
  return result;
}

namespace {
void vprint(const char* format, va_list args) { formatAndWrite(format, args); }
}  // namespace

void frontPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void engineMessage(const char* text) {
  if (game.uciMode)
    frontPrintf("info string %s\n", text);
  else if (game.xboardMode)
    frontPrintf("# %s\n", text);  // WinBoard ignores comment lines
  else
    frontPrintf("%s\n", text);
}

void clearSearchMemory(SearchContext* ctx, HashClearing hash) {
  ctx->pvArray[1].length = ctx->pvArray[1].endKind = kPvEndLeaf;
  ctx->pvArray[2].length = ctx->pvArray[2].endKind = kPvEndLeaf;
  if (hash == HashClearing::kWhenUsed) clearUsedHash();
  clearKillersAndHistory(ctx);
  for (int p = 0; p < 64; ++p) ctx->hashMove[p] = 0;
}
