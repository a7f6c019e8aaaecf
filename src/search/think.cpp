// think: a fresh search, the root move list, the book at the root, then
// iterative deepening (each iteration an aspiration window and its stops)
// and the result.
#include <algorithm>
#include <cstdlib>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/movepick.h"
#include "search/parallel.h"
#include "search/report.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_margins.h"
#include "book/book.h"
#include "tablebases/egtb_probe.h"

namespace {

// Root ordering: a move that leaves the king attacked scores
// kRootMoveIllegal and is dropped with every score below
// kRootMoveDropBelow; the previous search's first move gets
// kPreviousMoveBonus so that it is searched first, and loses it again
// once the list is sorted.
constexpr int kRootMoveIllegal = -4000000;
constexpr int kRootMoveDropBelow = -2999999;
constexpr int kPreviousMoveBonus = 2000000;
// A first move that leads the second by more than this (two and a half
// pawns) is an easy move: the clock stops its search earlier.
constexpr int kEasyMoveMargin = 2500;
// The deepest iteration (the per-ply arrays and a line's slots hold no
// more).
constexpr int kMaxIterationDepth = 64;

// The ordering score of a root move (made at ply 1): the evaluation after
// it, less what the opponent wins by exchanges on the mover's men.
int scoreRootMove(SearchContext* ctx, int side, Move move, bool checkBonus) {
  makeMove(ctx, 1, move, side);
  int score;
  if (kingAttacked(ctx, side)) {
    score = kRootMoveIllegal;
  } else {
    ctx->currentMove[1] = move;
    score = evaluate(ctx, 2, side, -kFullWindow, kFullWindow);
    for (Bitboard men = occupiedBy(ctx->pos, side); men;) {
      int s = FirstOne(men);
      men &= squareClear[s];
      int gain = staticExchange(ctx, s, side ^ 1);
      if (gain > 0) score -= gain;
    }
    if (movePromotion(move) && movePromotion(move) != kQueen) score -= kUnderpromotionPenalty;
    if (checkBonus && !moveCaptured(move) && kingAttacked(ctx, side ^ 1)) score += kQuietCheckBonus;
  }
  unmakeMove(ctx, 1, move, side);
  return score;
}

bool inRootList(SearchContext* ctx, Move move) {
  const Move* list = rootMoves(ctx);
  for (int i = 0; i < rootMoveCount(ctx); ++i)
    if (move && list[i] == move) return true;
  return false;
}

int markedRootMoves(SearchContext* ctx) {
  int marked = 0;
  for (int i = 0; i < rootMoveCount(ctx); ++i) marked += searchRecord.rootMoveSearched[i] != 0;
  return marked;
}

// Stores the moves of a line as move-only entries along the line (from
// the root at ply 1), stopping at the first move that cannot be played.
// Returns the number of moves replayed; the position is left as it was.
int seedLine(SearchContext* ctx, const PvRecord& line, int side, bool keepRecords) {
  int s = side, made = 0;
  const int length = std::min(line.length, kPvSlots - 2);
  for (int i = 1; i <= length; ++i) {
    if (keepRecords) ctx->pvArray[i + 1] = ctx->pvArray[i];
    const Move move = line.moves[i];
    if (!isPseudoLegal(ctx, i, s, move)) break;
    storeHashMove(ctx, s, move);
    makeMove(ctx, i, move, s);
    if (kingAttacked(ctx, s)) {
      unmakeMove(ctx, i, move, s);
      break;
    }
    made = i;
    s ^= 1;
  }
  for (int i = made; i >= 1; --i) {
    s ^= 1;
    unmakeMove(ctx, i, line.moves[i], s);
  }
  return made;
}

// A search that holds its move until released (UCI's "go ponder" and "go
// infinite" may not be answered before "stop" or "ponderhit") and ended by
// itself waits here; the lines that arrive meanwhile are executed (so
// "isready" is answered).
void waitForRelease() {
  searchRecord.abortSearch = 0;
  for (;;) {
    if (inputAvailable() || partialLineBuffered()) pollInput();
    if (searchRecord.abortSearch.load() || (!searchPonders() && !searchRecord.request.untilStopped)) return;
    platform::sleepMillis(1);
  }
}

bool mustWaitForRelease() {
  return searchRecord.request.holdMoveUntilReleased && (searchPonders() || searchRecord.request.untilStopped) &&
         (!searchRecord.abortSearch.load() || searchRecord.selfStopped);
}

// What the caller gets back: the root line with its move and expected
// reply, and the clock of the search.
SearchResult resultOf(SearchContext* ctx, int score, int depth, bool fromBook) {
  SearchResult r;
  r.score = score;
  r.line = ctx->pvArray[1];
  r.bestMove = r.line.length >= 1 ? r.line.moves[1] : 0;
  r.ponderMove = r.line.length >= 2 ? r.line.moves[2] : 0;
  r.depth = depth;
  r.fromBook = fromBook;
  r.nodes = searchedNodes(ctx);
  r.clockStopped = searchRecord.timeStopRequest.load() > 0;
  r.clockStartMillis = searchRecord.clockStart;
  r.searchStartMillis = searchRecord.searchStart;
  r.endMillis = searchRecord.searchEnd;
  r.targetMillis = searchRecord.targetTime;
  // The check is read to the millisecond, and may fall in the millisecond
  // the search started: that reads as one.
  r.shortestMoveMicros =
      searchRecord.firstCheckElapsed < 0 ? -1 : std::max<int64_t>(searchRecord.firstCheckElapsed, 1) * 1000;
  r.processorShare = searchRecord.processorShare;
  return r;
}

}  // namespace

SearchWindow startWindow(int finalScore) {
  // The step widened by an eighth of the score.
  const int step = std::abs(finalScore >> 3) + kAspirationStep;
  return {finalScore - step, finalScore + step, step};
}

int widenAfterFailHigh(int beta, int step, int failHighCount) {
  if (failHighCount > kFailHighWidenings) return kInfinity;
  return std::min(beta + step * (1 << (failHighCount - 1)), kInfinity);
}

SearchWindow widenAfterFailLow(SearchWindow w, int failLowCount) {
  w.alpha -= failLowCount == 1 ? w.step : 2 * w.step;
  if (w.alpha < -kMateBound) {
    w.beta = -kMateBound;
    w.alpha = matedIn(1);
  } else if (w.alpha < kFailLowLostAlpha) {
    w.beta = w.alpha + kFailLowLostBand;
    w.alpha = -kMateBound;
  } else {
    w.alpha = std::max(w.alpha, -kInfinity);
  }
  return w;
}

SearchWindow nextIterationWindow(int v, int previousV) {
  if (v <= -kMateBound) return {matedIn(1), -kMateBound, 0};
  // The step: half the change of the value, a twentieth of the value, and
  // the aspiration step, rounded down to the evaluation's grain of 32.
  const int step = (std::abs((v - previousV) / 2) + std::abs(v / 20) + kAspirationStep) / 32 * 32;
  return {std::max(v - step, -kInfinity), std::min(v + step, kInfinity), step};
}

void buildRootMoves(SearchContext* ctx, int side, const PvRecord& previousLine) {
  searchRecord.easyMove = 0;
  Move* list = ctx->moveStack + ctx->moveListStart[0];
  Move* end = generateAllMoves(ctx, 1, side, list);
  int count = static_cast<int>(end - list);
  int scores[kMaxMovesPerPosition];
  for (int i = 0; i < count; ++i) scores[i] = scoreRootMove(ctx, side, list[i], true);
  sortByScore(list, scores, count);
  if (count >= 2 && scores[0] - scores[1] > kEasyMoveMargin) searchRecord.easyMove = 1;
  const Move previous = previousLine.length >= 1 ? previousLine.moves[1] : 0;
  for (int i = 0; i < count; ++i) {
    scores[i] = scoreRootMove(ctx, side, list[i], false);
    if (previous && list[i] == previous) scores[i] += kPreviousMoveBonus;
  }
  sortByScore(list, scores, count);
  while (count > 0 && scores[count - 1] < kRootMoveDropBelow) --count;
  if (count > 0 && scores[0] > kPreviousMoveBonus / 2) scores[0] -= kPreviousMoveBonus;
  count = std::min(count, kMaxRootMoves);
  for (int i = 0; i < count; ++i) searchRecord.rootMoveScores[i] = scores[i];
  ctx->moveListStart[1] = ctx->moveListStart[0] + count;
}

Move bookMoveAtRoot(SearchContext* ctx, int side, const PvRecord& previousLine) {
  buildRootMoves(ctx, side, previousLine);
  char text[16];
  pickBookMove(ctx, text, side);
  if (text[0] == 'X') return 0;
  const Move move = parseCoordinateMove(ctx, text, 1, side, false);
  return move != kPromotionLetterMissing && inRootList(ctx, move) ? move : 0;
}

namespace {

// ------------------------------------------------------------ the steps of think

// A fresh search: the request kept, the next hash age, the counters and
// flags cleared, the root's material noted for the evaluation.
void startSearch(SearchContext* ctx, const SearchRequest& request) {
  searchRecord.request = request;
  searchRecord.rootContext = ctx;
  searchRecord.searchRunning = 1;
  hashTables.hashAge = (hashTables.hashAge + 1) & (edition == Edition::Tolvane4 ? 3 : 7);
  if (hashTables.hashAge == 0) hashTables.hashAge = 1;
  hashTables.searchedSinceClear = true;
  searchRecord.timeStopRequest = 0;
  searchRecord.hashfullPollCount = 0;
  searchRecord.firstCheckElapsed = -1;
  searchRecord.processorShare = -1;
  searchRecord.abortSearch = 0;
  searchRecord.selfStopped = 0;
  searchRecord.failHighState = searchRecord.failLowState = 0;
  const int64_t now = searchGame().clockMillis();
  searchRecord.clockStart = searchRecord.searchStart = searchRecord.nextTimeCheck = searchRecord.lastCurrmoveTick = now;
  searchRecord.cpuUsagePercent = 0;
  ctx->nodes = ctx->quiesceNodes = ctx->tbHits = ctx->evalCount = 0;
  ctx->seldepth = 0;
  ctx->evaluatedPawnKey = 0;
  ctx->firstMoveGrace = 0;
  searchRecord.savedPv.length = searchRecord.savedPv.endKind = kPvEndLeaf;
  searchRecord.currmoveMove = 0;
  searchRecord.currmoveNumber = 0;
  searchRecord.pvReported = searchRecord.failHighPending = searchRecord.rootResultReady = 0;
  searchRecord.engineSide = request.side;
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = kInitialPositionalMargin;
  searchRecord.bestScore = kNoBestScore;
  evaluationState.rootWhiteUnits = ctx->pos.whitePieceUnits;
  evaluationState.rootWhitePawns = ctx->pos.whitePawnCount;
  evaluationState.rootBlackUnits = ctx->pos.blackPieceUnits;
  evaluationState.rootBlackPawns = ctx->pos.blackPawnCount;
  evaluationState.rootMaterial = ctx->pos.material;
  // The MultiPV lines of another search belong to another root.
  searchRecord.multiPvReported = searchRecord.previousMultiPvCount = 0;
  searchRecord.multiPvShown = false;
  ctx->inCheck[1] = kingAttacked(ctx, request.side);
}

// The root moves, ordered, and the king moves among them when the root is
// in check; their number.
int prepareRootMoves(SearchContext* ctx, int side) {
  buildRootMoves(ctx, side, searchRecord.request.startLine);
  const int n = rootMoveCount(ctx);
  ctx->kingEvasions[1] = 0;
  if (ctx->inCheck[1])
    for (int i = 0; i < n; ++i) ctx->kingEvasions[1] += movePiece(rootMoves(ctx)[i]) == kKing;
  return n;
}

// Mate or stalemate at the root: no line, and no search.
SearchResult noLegalMove(SearchContext* ctx) {
  searchRecord.searchEnd = searchGame().clockMillis();
  ctx->pvArray[1].length = 0;
  ctx->pvArray[1].endKind = kPvEndLeaf;
  ctx->nodes = 1;
  // Under "go ponder" and "go infinite" even a mated or stalemated side
  // answers only after "stop" or "ponderhit".
  if (mustWaitForRelease()) waitForRelease();
  searchRecord.searchEnd = searchGame().clockMillis();
  searchRecord.searchRunning = 0;
  const bool mated = ctx->inCheck[1] != 0;
  searchRecord.resultScore = mated ? matedIn(1) : searchSettings().drawScore.load();
  return resultOf(ctx, mated ? matedIn(0) : searchRecord.resultScore, 0, false);
}

// The time of the search and the first poll of input and clock.
void startClock(SearchContext* ctx) {
  allocateTime(kAllocateForSearch);
  ctx->npsPollBase = static_cast<int32_t>(std::clamp<int64_t>(searchSettings().npsEstimate, 20000, 500000));
  ctx->pollCountdown = kPollNodes;
  searchRecord.iterationDepth = 1;
}

// The book's move, when it has one: it is the root line and the search
// ends without searching (a ponder search shows it as its line).
bool playBookMove(SearchContext* ctx, int side) {
  const Move move = bookMoveAtRoot(ctx, side, searchRecord.request.startLine);
  if (!move) return false;
  PvRecord& line = ctx->pvArray[2];
  line.endKind = kPvEndLeaf;
  line.length = 1;
  line.depth = 1;
  line.moves[1] = move;
  if (searchRecord.request.mode == SearchMode::kAnalyze) showBookMoves();
  searchRecord.iterationScore = 0;
  searchRecord.resultScore = kBookMoveScore;
  if (searchPonders()) {
    PvReport report;
    report.depth = 1;
    report.nodes = searchedNodes(ctx);
    const int64_t millis = searchGame().clockMillis() - searchRecord.searchStart;
    report.nodesPerSecond = report.nodes * 1000 / (millis + 1);
    report.elapsedMillis = searchGame().clockMillis() - searchRecord.clockStart;
    searchReporter().bookMoveLine(report, move);
  }
  return true;
}

// The first iteration and its window.  The previous search's line, when
// it had depth, seeds the tables (its shallower iterations are there
// already): the search starts one iteration below its depth, in a window
// around the previous score.  Otherwise it starts at depth 1 with the
// full window.
void startFromPreviousLine(SearchContext* ctx, int side) {
  const SearchRequest& request = searchRecord.request;
  searchRecord.windowStep = kAspirationStep;
  if (request.startLine.depth > 1)
    searchRecord.iterationDepth = std::min(request.startLine.depth - 1, kMaxIterationDepth);
  if (searchRecord.iterationDepth == 1) {
    // No line is in force yet: the last search's belongs to another root.
    ctx->pvArray[2].length = 0;
    ctx->pvArray[2].endKind = kPvEndLeaf;
    searchRecord.rootAlpha = searchRecord.iterationScore = -kInfinity;
    searchRecord.rootBeta = kInfinity;
    return;
  }
  ctx->pvArray[1] = request.startLine;
  ctx->pvArray[2] = request.startLine;
  ctx->pvArray[2].length = seedLine(ctx, request.startLine, side, true);
  searchRecord.rootResultReady = 1;
  searchRecord.pvReported = 1;
  ctx->seldepth = searchRecord.iterationDepth;
  const SearchWindow w = startWindow(request.previousScore);
  searchRecord.rootAlpha = searchRecord.iterationScore = w.alpha;
  searchRecord.rootBeta = w.beta;
  searchRecord.windowStep = w.step;
}

// An iteration begins: its header (past the fifth), its MultiPV lines
// counted from the first, a poll while pondering, no root move searched
// yet.
void beginIteration(SearchContext* ctx) {
  const int depth = searchRecord.iterationDepth;
  ctx->seldepth = std::max(ctx->seldepth, depth);
  if (depth > 5) searchReporter().iterationStarted(depth, ctx->seldepth);
  startMultiPvIteration();
  if (searchRecord.request.readPonderInputAfterFirstLine && searchPonders() && searchRecord.pvReported) pollInput();
  for (int i = 0; i < rootMoveCount(ctx); ++i) searchRecord.rootMoveSearched[i] = 0;
  searchRecord.failHighState = searchRecord.failLowState = 0;
}

// The root searched in the aspiration window until the value lies inside
// it: a fail high raises beta (by a step that doubles, then to the end);
// a fail low of the first root move lowers alpha twice, after which the
// other moves are searched in the window as it is.  A stop ends it.  The
// value of the last search (v, unchanged when the clock has already
// asked to stop).  Under MultiPV one search: the root sets its moves'
// windows itself (the full one, then from the list's last line up), and
// its value is line 1's exact score, which no window bounds.
int aspirationWindow(SearchContext* ctx, int side, int v) {
  SearchRecord& r = searchRecord;
  if (r.timeStopRequest.load()) return v;
  for (;;) {
    v = search(ctx, r.rootAlpha, r.rootBeta, side, r.iterationDepth, 1, true);
    if (r.abortSearch.load() || r.timeStopRequest.load()) return v;
    if (!singleLine()) return v;
    if (v >= r.rootBeta) {
      r.rootBeta = widenAfterFailHigh(r.rootBeta, r.windowStep, ++r.failHighState);
      r.rootMoveSearched[0] = 0;
      r.iterationScore = r.rootAlpha;
      continue;
    }
    if (v > r.rootAlpha) return v;
    r.bestScore = v;
    reportFailLow(ctx, v);
    if (markedRootMoves(ctx) != 1 || r.failLowState >= kFailLowWidenings) return v;
    const SearchWindow w = widenAfterFailLow({r.rootAlpha, r.rootBeta, r.windowStep}, ++r.failLowState);
    r.rootAlpha = r.iterationScore = w.alpha;
    r.rootBeta = w.beta;
    r.rootMoveSearched[0] = 0;
    if (r.iterationDepth > kEasyMoveSettledDepth) r.easyMove = 0;
  }
}

// After an iteration: its score is the result when it lies inside the
// window (under MultiPV once line 1 is found), its line seeds the tables
// for the next, and the next window is set around its value v.
void settleIteration(SearchContext* ctx, int side, int v, int previousV) {
  SearchRecord& r = searchRecord;
  const bool exact = singleLine() ? r.rootAlpha < r.iterationScore && r.iterationScore < r.rootBeta
                                  : r.multiPvReported > 0;
  if (exact) r.resultScore = r.iterationScore;
  if (v != matedIn(1) && !r.abortSearch.load() && !r.timeStopRequest.load()) seedLine(ctx, ctx->pvArray[2], side, false);
  const SearchWindow next = nextIterationWindow(v, previousV);
  r.rootAlpha = r.iterationScore = next.alpha;
  r.rootBeta = next.beta;
  if (v > -kMateBound) r.windowStep = next.step;
}

// The stops after an iteration, in this order: the depth limit (a ponder
// search that waits there ends its iterations after the clock is asked),
// a stop from outside or by the clock (asked from the fifth iteration
// on), and a single legal move after the fifth iteration (there is
// nothing to choose).
bool iterationEnds(SearchContext* ctx) {
  SearchRecord& r = searchRecord;
  const int depthLimit = r.request.limits.depth;
  const bool waitsAtLimit = r.request.waitAtDepthLimitWhilePondering && searchPonders();
  if (depthLimit && r.iterationDepth >= depthLimit && !waitsAtLimit) return true;
  if (r.timeStopRequest.load() || r.abortSearch.load()) return true;
  if (r.iterationDepth > kUntimedIterations) r.timeStopRequest.fetch_add(checkTime(ctx, kCheckAfterIteration));
  if (stopOnTimeRequest() || r.abortSearch.load()) return true;
  if (waitsAtLimit && r.request.limits.depth && r.iterationDepth >= r.request.limits.depth) return true;
  return !searchPonders() && r.iterationDepth > kSingleMoveDepth && rootMoveCount(ctx) == 1;
}

// The main thread's share of the processor over the iterations, in
// thousandths, from a search long enough to tell (20 ms); -1 otherwise.
constexpr int64_t kLeastSharedSearchMillis = 20;
int32_t processorShareOf(int64_t wallMillis, int64_t cpuMicros) {
  if (wallMillis < kLeastSharedSearchMillis) return -1;
  return static_cast<int32_t>(std::clamp<int64_t>(cpuMicros / wallMillis, 0, 1000));
}

// The processor's share of the wall time and the rate of nodes per
// second of processor time, which paces the next search's polls.
void keepStatistics(SearchContext* ctx, int64_t cpuStartMicros) {
  const int64_t now = searchGame().clockMillis();
  const int64_t cpuMicros = platform::mainThreadCpuMicros();
  // Whole tenths of a second of processor time, as the clock reads them.
  const int64_t cpu = std::max<int64_t>(1, cpuMicros / 100000 - cpuStartMicros / 100000);
  const int64_t wall = (now - searchRecord.searchStart) / 100;  // tenths, as the processor time
  searchRecord.cpuUsagePercent = wall ? static_cast<int32_t>(std::min<int64_t>(100, cpu * 100 / wall)) : 100;
  searchSettings().npsEstimate = searchedNodes(ctx) / cpu * 10;
  searchRecord.processorShare = processorShareOf(now - searchRecord.searchStart, cpuMicros - cpuStartMicros);
}

// With MultiPV the move played is that of the list's first line, as
// shown (a search stopped before the iteration's first line plays the
// iteration before's).
void takeTopMultiPvLine(SearchContext* ctx) {
  if (searchRecord.request.multiPvLines <= 1) return;
  const MultiPvLine* shown[kMultiPvLines];
  if (shownMultiPvLines(shown) == 0) return;
  const MultiPvLine& top = *shown[0];
  if (top.line.length < 1 || !inRootList(ctx, top.line.moves[1])) return;
  ctx->pvArray[2] = top.line;
  searchRecord.resultScore = top.numbers.score;
}

// Iterative deepening: each iteration one ply deeper, in an aspiration
// window around the last value, until a stop; the second search thread
// runs for the iterations.
void iterativeDeepening(SearchContext* ctx, int side) {
  ++searchRecord.searchCount;
  searchRecord.clockStart = searchRecord.searchStart = searchGame().clockMillis();
  const int64_t cpuStart = platform::mainThreadCpuMicros();
  startFromPreviousLine(ctx, side);
  // A search that the clock can end takes the helper thread only once it
  // has run a while (the time control wakes it): a move made at once is
  // over before then.
  startSearchThreads(ctx, clockCanEndSearch(searchRecord.request.limits) ? HelperWake::kLater : HelperWake::kNow);
  int v = 0, previousV = 0;
  while (searchRecord.iterationDepth <= kMaxIterationDepth) {
    beginIteration(ctx);
    v = aspirationWindow(ctx, side, v);
    settleIteration(ctx, side, v, previousV);
    previousV = v;
    if (iterationEnds(ctx)) break;
    ++searchRecord.iterationDepth;
  }
  if (searchRecord.iterationDepth > kMaxIterationDepth) searchRecord.iterationDepth = kMaxIterationDepth;
  keepStatistics(ctx, cpuStart);
  stopSearchThreads(ctx);
  takeTopMultiPvLine(ctx);
}

// The result: the move held while the protocol wants it held, a mate
// found noted for the next search, and the root line, whose first move
// must be a root move (a previous line kept by an early stop gives way to
// the first root move).
SearchResult finishSearch(SearchContext* ctx, bool fromBook) {
  if (mustWaitForRelease()) waitForRelease();
  searchRecord.searchEnd = searchGame().clockMillis();
  searchRecord.mateScoreFound = std::abs(searchRecord.resultScore) > kMateBound ? searchRecord.resultScore : 0;
  PvRecord& line = ctx->pvArray[2];
  if (line.length < 1 || !inRootList(ctx, line.moves[1])) {
    line.endKind = kPvEndLeaf;
    line.length = 1;
    line.depth = searchRecord.iterationDepth;
    line.moves[1] = rootMoves(ctx)[0];
  }
  // A line the search kept without reporting it (the first iteration's,
  // or one restored after a refuted fail high) is played and shown only as
  // far as it is legal.
  line = legalLine(ctx, searchRecord.request.side, line);
  ctx->pvArray[1] = line;
  searchRecord.searchRunning = 0;
  return resultOf(ctx, searchRecord.resultScore, searchRecord.iterationDepth, fromBook);
}

}  // namespace

SearchResult think(SearchContext* ctx, const SearchRequest& request) {
  startSearch(ctx, request);
  if (prepareRootMoves(ctx, request.side) == 0) return noLegalMove(ctx);
  startClock(ctx);
  const bool fromBook = request.askBook && playBookMove(ctx, request.side);
  if (!fromBook) iterativeDeepening(ctx, request.side);
  return finishSearch(ctx, fromBook);
}
