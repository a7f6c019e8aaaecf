// Iterative deepening: the root move list, the aspiration windows, the
// stop decisions after each iteration, and pondering on the expected reply.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Under UCI "go ponder" and "go infinite" the engine may not answer before
// "stop" or "ponderhit": a search that ended by itself waits here, and the
// lines that arrive meanwhile are executed (so "isready" is answered).
void waitForRelease() {
  searchRecord.abortSearch = 0;
  for (;;) {
    if (inputAvailable() || partialLineBuffered()) pollInput();
    if (searchRecord.abortSearch.load() || (!searchGame().pondering && !searchGame().infiniteSearch)) return;
    platform::sleepMillis(1);
  }
}

bool mustWaitForRelease() {
  return searchGame().uciMode.load(std::memory_order_relaxed) &&
         (searchGame().pondering || searchGame().infiniteSearch) &&
         (!searchRecord.abortSearch.load() || searchRecord.selfStopped);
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

void buildRootMoves(int side) {
  SearchContext* ctx = &mainContext();
  searchRecord.easyMove = 0;
  Move* list = ctx->moveStack + ctx->moveListStart[0];
  Move* end = generateAllMoves(ctx, 1, side, list);
  int count = static_cast<int>(end - list);
  int scores[kMaxMovesPerPosition];
  for (int i = 0; i < count; ++i) scores[i] = scoreRootMove(ctx, side, list[i], true);
  sortByScore(list, scores, count);
  if (count >= 2 && scores[0] - scores[1] > kEasyMoveMargin) searchRecord.easyMove = 1;
  const Move previous = searchGame().gamePv.length >= 1 ? searchGame().gamePv.moves[1] : 0;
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

int think(int side) {
  SearchContext* ctx = &mainContext();
  const bool uci = searchGame().uciMode.load(std::memory_order_relaxed);
  searchRecord.searchRunning = 1;

  // A fresh search: the next hash age, the counters and flags cleared.
  hashTables.hashAge = (hashTables.hashAge + 1) & (edition == Edition::Tolvane4 ? 3 : 7);
  if (hashTables.hashAge == 0) hashTables.hashAge = 1;
  hashTables.searchedSinceClear = true;
  searchRecord.timeStopRequest = 0;
  searchRecord.hashfullPollCount = 0;
  searchRecord.abortSearch = 0;
  searchRecord.selfStopped = 0;
  searchRecord.failHighState = searchRecord.failLowState = 0;
  int64_t now = searchGame().clockMillis();
  searchGame().clockStart = searchGame().searchStart = searchRecord.nextTimeCheck = searchRecord.lastCurrmoveTick = now;
  int64_t cpuStart = platform::mainThreadCpuTenths();
  searchRecord.cpuUsagePercent = 0;
  ctx->nodes = ctx->quiesceNodes = ctx->tbHits = ctx->evalCount = 0;
  ctx->seldepth = 0;
  ctx->evaluatedPawnKey = 0;
  ctx->firstMoveGrace = 0;
  searchRecord.sleepCounter = 0;
  searchRecord.savedPv.length = searchRecord.savedPv.endKind = kPvEndLeaf;
  searchRecord.savedPvText[0] = 0;
  searchRecord.currmoveMove = 0;
  searchRecord.currmoveNumber = 0;
  searchRecord.pvReported = searchRecord.failHighPending = searchRecord.rootResultReady = 0;
  searchRecord.engineSide = side;
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = kInitialPositionalMargin;
  searchRecord.bestScore = kNoBestScore;
  evaluationState.rootWhiteUnits = ctx->pos.whitePieceUnits;
  evaluationState.rootWhitePawns = ctx->pos.whitePawnCount;
  evaluationState.rootBlackUnits = ctx->pos.blackPieceUnits;
  evaluationState.rootBlackPawns = ctx->pos.blackPawnCount;
  evaluationState.rootMaterial = ctx->pos.material;
  for (PvRecord& r : searchRecord.multiPvRecords) r.length = 0;
  const bool rootInCheck = kingAttacked(ctx, side);
  ctx->inCheck[1] = rootInCheck;

  // The root moves; none means mate or stalemate.
  buildRootMoves(side);
  const int n = rootMoveCount(ctx);
  ctx->kingEvasions[1] = 0;
  if (rootInCheck)
    for (int i = 0; i < n; ++i) ctx->kingEvasions[1] += movePiece(rootMoves(ctx)[i]) == kKing;
  if (n == 0) {
    searchGame().searchEnd = searchGame().clockMillis();
    ctx->pvArray[1].length = 0;
    ctx->pvArray[1].endKind = kPvEndLeaf;
    ctx->nodes = 1;
    // Under "go ponder" and "go infinite" even a mated or stalemated side
    // answers only after "stop" or "ponderhit".
    if (mustWaitForRelease()) waitForRelease();
    searchGame().searchEnd = searchGame().clockMillis();
    searchRecord.searchRunning = 0;
    if (rootInCheck) {
      searchRecord.resultScore = matedIn(1);
      return matedIn(0);
    }
    searchRecord.resultScore = searchSettings().drawScore;
    return searchRecord.resultScore;
  }

  // Time and the first poll.
  allocateTime(kAllocateForSearch);
  ctx->npsPollBase = static_cast<int32_t>(std::clamp<int64_t>(searchSettings().npsEstimate, 20000, 500000));
  ctx->pollCountdown = kPollNodes;
  searchRecord.iterationDepth = 1;

  // The book, only near the last book move: a game that has left the
  // book rarely comes back to it.
  bool bookMove = false;
  if (searchGame().moveNumber <= searchSettings().lastBookMove + 2) {
    book.noBookMove = 1;
    buildRootMoves(side);
    const int learning = searchGame().learningEnabled;
    searchGame().learningEnabled = 0;
    pickBookMove(book.bookMoveText, side);
    searchGame().learningEnabled = learning;
    if (book.bookMoveText[0] != 'X') {
      Move move = parseCoordinateMove(ctx, book.bookMoveText, 1, side, false);
      if (move != kPromotionLetterMissing && inRootList(ctx, move)) {
        book.noBookMove = 0;
        PvRecord& line = ctx->pvArray[2];
        line.endKind = kPvEndLeaf;
        line.length = 1;
        line.depth = 1;
        line.moves[1] = move;
      }
    }
    if (!book.noBookMove) {
      bookMove = true;
      const Move move = ctx->pvArray[2].moves[1];
      if (searchGame().analyzing) showBookMoves();
      searchRecord.iterationScore = 0;
      searchSettings().lastBookMove = searchGame().moveNumber;
      searchRecord.resultScore = kBookMoveScore;
      if (uci) {
        searchRecord.pvReported = 1;
        if (searchSettings().multiPv > 1)
          std::snprintf(searchRecord.bestMoveText, sizeof searchRecord.bestMoveText, "%s", formatProtocolMove(move));
        if (searchGame().pondering) {
          PvReport report;
          report.depth = 1;
          report.nodes = searchedNodes(ctx);
          const int64_t millis = searchGame().clockMillis() - searchGame().searchStart;
          report.nodesPerSecond = report.nodes * 1000 / (millis + 1);
          report.elapsedMillis = searchGame().clockMillis() - searchGame().clockStart;
          report.moves = formatProtocolMove(move);
          searchReporter().bookMoveLine(report);
        }
      }
    }
  }

  if (!bookMove) {
    // Start depth and window from the previous search's line: its
    // shallower iterations are already in the hash table.
    ++searchRecord.searchCount;
    now = searchGame().clockMillis();
    searchGame().clockStart = searchGame().searchStart = now;
    cpuStart = platform::mainThreadCpuTenths();
    searchRecord.windowStep = kAspirationStep;
    if (searchGame().gamePv.depth > 1)
      searchRecord.iterationDepth = std::min(searchGame().gamePv.depth - 1, kMaxIterationDepth);
    if (searchRecord.iterationDepth == 1) {
      searchRecord.rootAlpha = searchRecord.iterationScore = -kInfinity;
      searchRecord.rootBeta = kInfinity;
    } else {
      ctx->pvArray[1] = searchGame().gamePv;
      ctx->pvArray[2] = searchGame().gamePv;
      const int replayed = seedLine(ctx, searchGame().gamePv, side, true);
      ctx->pvArray[2].length = replayed;
      searchRecord.rootResultReady = 1;
      searchRecord.pvReported = 1;
      ctx->seldepth = searchRecord.iterationDepth;
      const SearchWindow w = startWindow(searchGame().finalScore);
      searchRecord.rootAlpha = searchRecord.iterationScore = w.alpha;
      searchRecord.rootBeta = w.beta;
      searchRecord.windowStep = w.step;
    }

    // The second search thread.
    startSearchThreads(ctx);

    // Iterative deepening: each iteration one ply deeper, in an aspiration
    // window around the last value that is widened when the search fails
    // outside it.
    int v = 0, previousV = 0;
    while (searchRecord.iterationDepth <= kMaxIterationDepth) {
      ctx->seldepth = std::max(ctx->seldepth, searchRecord.iterationDepth);
      if (uci && searchRecord.iterationDepth > 5) {
        searchRecord.multiPvReported = 0;
        searchReporter().iterationStarted(searchRecord.iterationDepth, ctx->seldepth);
      }
      if (uci && searchGame().pondering && searchRecord.pvReported) pollInput();
      for (int i = 0; i < n; ++i) searchRecord.rootMoveSearched[i] = 0;
      searchRecord.failHighState = searchRecord.failLowState = 0;
      if (!searchRecord.timeStopRequest.load()) {
        for (;;) {
          v = search(ctx, searchRecord.rootAlpha, searchRecord.rootBeta, side, searchRecord.iterationDepth, 1, true);
          if (searchRecord.abortSearch.load() || searchRecord.timeStopRequest.load()) break;
          if (v >= searchRecord.rootBeta) {
            searchRecord.rootBeta =
                widenAfterFailHigh(searchRecord.rootBeta, searchRecord.windowStep, ++searchRecord.failHighState);
            searchRecord.rootMoveSearched[0] = 0;
            searchRecord.iterationScore = searchRecord.rootAlpha;
            continue;
          }
          if (v > searchRecord.rootAlpha) break;
          searchRecord.bestScore = v;
          reportFailLow(ctx, v);
          if (markedRootMoves(ctx) != 1 || searchRecord.failLowState >= kFailLowWidenings) break;
          const SearchWindow w = widenAfterFailLow(
              {searchRecord.rootAlpha, searchRecord.rootBeta, searchRecord.windowStep}, ++searchRecord.failLowState);
          searchRecord.rootAlpha = searchRecord.iterationScore = w.alpha;
          searchRecord.rootBeta = w.beta;
          searchRecord.rootMoveSearched[0] = 0;
          if (searchRecord.iterationDepth > kEasyMoveSettledDepth) searchRecord.easyMove = 0;
        }
      }
      if (searchRecord.rootAlpha < searchRecord.iterationScore && searchRecord.iterationScore < searchRecord.rootBeta)
        searchRecord.resultScore = searchRecord.iterationScore;
      if (v != matedIn(1) && !searchRecord.abortSearch.load() && !searchRecord.timeStopRequest.load())
        seedLine(ctx, ctx->pvArray[2], side, false);
      const SearchWindow next = nextIterationWindow(v, previousV);
      searchRecord.rootAlpha = searchRecord.iterationScore = next.alpha;
      searchRecord.rootBeta = next.beta;
      if (v > -kMateBound) searchRecord.windowStep = next.step;
      previousV = v;

      // The stops after an iteration: the depth limit, a stop from outside
      // or by the clock (asked from the fifth iteration on), and a single
      // legal move after the fifth iteration (there is nothing to choose).
      if (searchGame().depthLimit && searchRecord.iterationDepth >= searchGame().depthLimit &&
          !(uci && searchGame().pondering))
        break;
      if (searchRecord.timeStopRequest.load() || searchRecord.abortSearch.load()) break;
      if (searchRecord.iterationDepth > kUntimedIterations)
        searchRecord.timeStopRequest.fetch_add(checkTime(ctx, kCheckAfterIteration));
      if (stopOnTimeRequest() || searchRecord.abortSearch.load()) break;
      // A ponder search that reached its depth limit, or the deepest
      // iteration, waits for "stop" or "ponderhit" below.
      if (uci && searchGame().pondering && searchGame().depthLimit &&
          searchRecord.iterationDepth >= searchGame().depthLimit)
        break;
      if (uci && searchRecord.iterationDepth == kMaxIterationDepth && (searchGame().pondering || n == 1)) break;
      if (!searchGame().pondering && searchRecord.iterationDepth > kSingleMoveDepth && n == 1) break;
      ++searchRecord.iterationDepth;
    }
    if (searchRecord.iterationDepth > kMaxIterationDepth) searchRecord.iterationDepth = kMaxIterationDepth;

    // Statistics and the end of the second thread.
    now = searchGame().clockMillis();
    const int64_t cpu = std::max<int64_t>(1, platform::mainThreadCpuTenths() - cpuStart);
    const int64_t wall = (now - searchGame().searchStart) / 100;  // tenths, as the processor time
    searchRecord.cpuUsagePercent = wall ? static_cast<int32_t>(std::min<int64_t>(100, cpu * 100 / wall)) : 100;
    searchSettings().npsEstimate = searchedNodes(ctx) / cpu * 10;
    stopSearchThreads(ctx);

    // With MultiPV the move played is the top line of the sorted list.
    if (uci && searchSettings().multiPv > 1 && searchRecord.multiPvRecords[0].length >= 1 &&
        inRootList(ctx, searchRecord.multiPvRecords[0].moves[1])) {
      ctx->pvArray[2] = searchRecord.multiPvRecords[0];
      if (searchRecord.multiPvScores[0] > kNoScore) searchRecord.resultScore = searchRecord.multiPvScores[0];
      std::snprintf(searchRecord.bestMoveText, sizeof searchRecord.bestMoveText, "%s",
                    formatProtocolMove(searchRecord.multiPvRecords[0].moves[1]));
    }
  }

  // The result.  A line whose first move is not a root move (a
  // previous line kept by an early stop) gives way to the first root move.
  if (mustWaitForRelease()) waitForRelease();
  searchGame().searchEnd = searchGame().clockMillis();
  searchRecord.mateScoreFound = std::abs(searchRecord.resultScore) > kMateBound ? searchRecord.resultScore : 0;
  PvRecord& line = ctx->pvArray[2];
  if (line.length < 1 || !inRootList(ctx, line.moves[1])) {
    line.endKind = kPvEndLeaf;
    line.length = 1;
    line.depth = searchRecord.iterationDepth;
    line.moves[1] = rootMoves(ctx)[0];
  }
  ctx->pvArray[1] = line;
  searchRecord.searchRunning = 0;
  return searchRecord.resultScore;
}

int ponderOnReply() {
  SearchContext* ctx = &mainContext();
  const int s = boardState.sideToMove;
  const Position snapshot = boardState.positionSnapshot;
  // The opponent's moves, for the parsers while the search runs.
  Move* end = generateAllMoves(ctx, 0, s, boardState.preparedMoves);
  boardState.preparedMoveCount = static_cast<int>(end - boardState.preparedMoves);
  searchGame().pondering = 1;
  // Play the expected reply.
  const int slot = 2 * searchGame().moveNumber - s - 1;
  if (slot >= 0 && slot < kGameRecordSlots)
    std::snprintf(searchGame().gameRecordSan[slot], sizeof searchGame().gameRecordSan[slot], "%10s",
                  formatSanMove(ctx, searchGame().ponderMove, 0, s));
  const Move reply = searchGame().ponderMove;
  makeMove(ctx, 0, reply, s);
  boardState.positionSnapshot = ctx->pos;
  // A book answer makes pondering pointless.
  if (searchGame().moveNumber <= searchSettings().lastBookMove + 2) {
    book.noBookMove = 1;
    buildRootMoves(s ^ 1);
    const int learning = searchGame().learningEnabled;
    searchGame().learningEnabled = 0;
    pickBookMove(book.bookMoveText, s ^ 1);
    searchGame().learningEnabled = learning;
    if (book.bookMoveText[0] != 'X') {
      Move move = parseCoordinateMove(ctx, book.bookMoveText, 1, s ^ 1, false);
      if (move != kPromotionLetterMissing && inRootList(ctx, move)) {
        searchGame().pondering = 0;
        unmakeMove(ctx, 0, reply, s);
        searchGame().ponderMove = 0;
        boardState.positionSnapshot = snapshot;
        return 0;
      }
    }
  }
  // Repetitions through the expected reply count.
  const bool keyAdded = ctx->gameKeyCount + 1 < kGameKeyCapacity;
  if (keyAdded) ctx->gameKeys[++ctx->gameKeyCount] = ctx->pos.hashKey;
  if (searchSettings().whisperLevel) std::snprintf(searchRecord.lastPvText, sizeof searchRecord.lastPvText, " ");
  char hint[] = "hint";
  executeCommand(ctx, hint);
  // Think for the engine.
  think(s ^ 1);
  // Back to the game position.
  if (keyAdded) --ctx->gameKeyCount;
  searchGame().pondering = 0;
  if (!searchRecord.abortSearch.load()) searchGame().ponderFinished = 1;
  unmakeMove(ctx, 0, reply, s);
  boardState.positionSnapshot = snapshot;
  if (searchGame().ponderHit) return 1;
  if (searchGame().ponderFinished) searchGame().ponderMove = 0;
  return 0;
}
