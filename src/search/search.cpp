// The full-width alpha-beta search, the quiescence search, the draw tests
// and the polling of input and clock on the main thread.
#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "eval/eval.h"
#include "eval/eval_margins.h"
#include "platform/platform.h"
#include "search/movepick.h"
#include "search/parallel.h"
#include "search/report.h"
#include "search/search_internal.h"
#include "search/search_margins.h"
#include "book/book.h"
#include "tablebases/egtb_probe.h"

SearchRecord searchRecord;

void SearchRecord::reset() {
  this->~SearchRecord();
  new (this) SearchRecord();
}

namespace {

// The deepest ply a node is searched at (see the ply limit in search).
constexpr int kLastSearchPly = 62;

// Writes the line that leads to the node at `ply` into a record: moves 1
// ... ply - 1 as they were played.
void writeLine(SearchContext* ctx, PvRecord& line, int ply, PvEndKind endKind) {
  for (int i = 1; i < ply; ++i) line.moves[i] = ctx->currentMove[i];
  line.length = ply - 1;
  line.endKind = endKind;
  line.depth = searchRecord.iterationDepth;
}

// At ply 2 a finished value goes to the root's output.
inline void reportAtPly2(SearchContext* ctx, int ply, int side, int value, int alpha) {
  if (ply != 2) return;
  reportPv(ctx, side, -value, -alpha);
  searchRecord.rootResultReady = 1;
}

// The replies to a check at a ply, counted without keeping them.
int countEvasions(SearchContext* ctx, int ply, int side) {
  int at = ctx->moveListStart[ply - 1];
  if (!moveStackHasRoom(at)) return 1;
  int king = ctx->kingEvasions[ply];
  Move* end = generateEvasions(ctx, ply, side, ctx->moveStack + at);
  ctx->kingEvasions[ply] = king;
  return static_cast<int>(end - (ctx->moveStack + at));
}

// The value of a drawn node: the draw value, or a mate when a checkmate
// stands at or past the fifty-move limit (play may go on after the limit,
// and a mate ends the game before any draw by rule).
int drawnNodeValue(SearchContext* ctx, int ply, int side) {
  if (ctx->plyState[ply].halfmoveClock >= 100 && ctx->inCheck[ply] && countEvasions(ctx, ply, side) == 0)
    return matedIn(ply);
  return drawValue(side);
}


// Repetitions in the older editions, which keep the game's keys in one
// list per side (the positions after that side's moves).
DrawKind olderRepetition(SearchContext* ctx, int ply, int side) {
  const uint64_t key = ctx->pos.hashKey;
  const int clock = ctx->plyState[ply].halfmoveClock;
  for (int q = ply - 2; q >= 1 && ply - q <= clock; q -= 2)
    if (ctx->savedHashKeys[q] == key) return kDrawnByRepetitionOrMaterial;
  if (ply <= 3 || clock >= ply - 1) {
    const int list = side ^ 1;
    for (int i = ctx->sideGameKeyCount[list]; i >= 0; --i)
      if (ctx->sideGameKeys[list][i] == key) return kDrawnByRepetitionOrMaterial;
  }
  return kNotDrawn;
}

}  // namespace

bool stopOnTimeRequest() {
  const int total = searchRecord.timeStopRequest.load();
  if (total < kTimeStopHard && searchRecord.failHighPending) {
    searchRecord.timeStopRequest = 0;
    return false;
  }
  if (!total) return false;
  if (searchRecord.rootResultReady) {
    // The search ends itself only when nothing from outside (a "stop" of
    // the same poll) has ended it already: a search that holds its move
    // until released must not wait for a stop that has come.
    if (!searchRecord.abortSearch.exchange(1)) searchRecord.selfStopped = 1;
    return true;
  }
  searchRecord.timeStopRequest = 0;
  return false;
}

namespace {

// The poll of input and clock, every kPollNodes nodes on the main thread.
// True when the search is to end now.
bool pollInterval(SearchContext* ctx, bool fromQuiesce) {
  ctx->pollCountdown = kPollNodes;
  const SearchRequest& request = searchRecord.request;
  const int64_t now = searchGame().clockMillis();
  // The table's fill, once a second of the search.
  const int64_t start = searchRecord.searchStart;
  if (fromQuiesce && (now - start) / 1000 > searchRecord.hashfullPollCount) {
    searchRecord.hashfullPollCount = static_cast<int32_t>((now - start) / 1000);
    const int64_t full = hashFullFigure();
    searchReporter().hashFull(full, searchedNodes(ctx) * 1000 / (now - start + 1));
  }
  if (now > searchRecord.nextTimeCheck && !searchRecord.inputPending && inputAvailable()) searchRecord.inputPending = 1;
  if (searchRecord.inputPending || partialLineBuffered()) {
    if (!(request.readPonderInputAfterFirstLine && searchPonders() && !searchRecord.pvReported)) pollInput();
    searchRecord.inputPending = 0;
  }
  // A stop read by this poll ends the search as it asks: the clock has no
  // say in it any more.
  if (stopRequested()) return true;
  if (const int64_t checked = searchGame().clockMillis(); checked > searchRecord.nextTimeCheck) {
    // A move made at once ends at the first check once the root has a
    // result: the engine's own shortest move, which the clock's reserve
    // pays for.
    if (searchRecord.firstCheckElapsed < 0 && searchRecord.rootResultReady && request.mode == SearchMode::kThink &&
        !request.ponderHit)
      searchRecord.firstCheckElapsed = checked - searchRecord.searchStart;
    searchRecord.timeStopRequest.fetch_add(checkTime(ctx, kCheckFromPolling));
  }
  return stopOnTimeRequest();
}

// The node's window is the root's (odd plies) or its mirror (even plies).
inline bool isRootWindow(int ply, int alpha, int beta) {
  return (ply & 1) ? (alpha == searchRecord.rootAlpha && beta == searchRecord.rootBeta)
                   : (alpha == -searchRecord.rootBeta && beta == -searchRecord.rootAlpha);
}

// Null moves are left out with little material, and deep down with a lone
// minor, rook or queen.
bool nullMoveMaterialAllows(const Position& p, int side, int depth) {
  const int units = pieceUnitsOf(p, side);
  if (units == 0) return false;
  if (units == kNullMoveLoneQueenUnits && queensOf(p, side) && depth >= kNullMoveLoneQueenDepth) return false;
  if (units >= kNullMoveTwoPiecesMinUnits && units <= kNullMoveTwoPiecesMaxUnits && depth >= kNullMoveTwoPiecesDepth)
    return false;
  if (units <= kNullMoveOnePieceUnits && depth >= kNullMoveOnePieceDepth) return false;
  return true;
}

// A probe reads a table file, so it is made only where it pays: from
// kTablebaseFirstPly on, with depth left (or well short of the iteration's
// depth), in material the tables hold, and at that ply or right after the
// capture or promotion that brought the position into the tables.
bool tablebaseProbeWanted(SearchContext* ctx, int depth, int ply) {
  if (searchRecord.request.useTablebaseSwitch && !ctx->useTablebases) return false;
  if (ply < kTablebaseFirstPly) return false;
  const Position& p = ctx->pos;
  const int material = std::abs(p.material);
  if (ply > kTablebaseFirstPly) {
    const bool queenAgainstNothing =
        (p.whiteQueens && p.blackPieceUnits == 0) || (p.blackQueens && p.whitePieceUnits == 0);
    if (material > kTablebaseMaterialLimit && !queenAgainstNothing) return false;
    if (!p.whiteQueens && !p.blackQueens && material > kTablebaseMaterialLimitWithoutQueens) return false;
  }
  if (!(depth > kTablebaseMinDepth || ply < searchRecord.iterationDepth - kTablebasePliesShortOfIteration))
    return false;
  if (PopCount(occupiedSquares(p)) > searchSettings().tablebaseMaxMen) return false;
  const Move previous = ctx->currentMove[ply - 1];
  return moveCaptured(previous) || movePromotion(previous) || ply == kTablebaseFirstPly;
}

}  // namespace

// ------------------------------------------------------------ extensions

// Forcing moves (checks, recaptures, a pawn to the seventh rank, the only
// reply to a check, a queen move out of check, pins) are searched a ply
// deeper, so that the horizon does not cut off what they lead to; the
// budget of twice the iteration depth plus kExtensionBudgetPlies keeps
// the tree finite.
namespace {

// The extension budget: a line extended to `depth` at `ply` may reach
// twice the iteration depth plus kExtensionBudgetPlies.
inline bool withinExtensionBudget(int depth, int ply) {
  return depth + ply <= 2 * searchRecord.iterationDepth + kExtensionBudgetPlies;
}

}  // namespace

int extendBeforeMove(SearchContext* ctx, const NodeState& node, Move move, int d, bool& pinCandidate) {
  const int ply = node.ply, side = node.side;
  int& flags = ctx->extensionFlags[ply];
  const Position& p = ctx->pos;
  pinCandidate = false;
  if (node.inCheck && ply > 1 && ctx->kingEvasions[ply] == 0 && !moveCaptured(move) && node.evasionCount >= 2 &&
      withinExtensionBudget(d, ply) && movePiece(move) == kQueen) {
    ++d;
    flags |= kExtendQueenEvasion;
  }
  const int to = moveTo(move), from = moveFrom(move), kind = movePiece(move);
  if (ply > 1 && flags == 0 && kind == kPawn && rankOf(to) == (side == kWhite ? 6 : 1) &&
      withinExtensionBudget(d, ply) && seeCapture(ctx, from, to, side) >= 0) {
    ++d;
    flags |= kExtendPawnPush;
  }
  if (ply > 1 && flags == 0 && !(ply >= 3 && (ctx->extensionFlags[ply - 2] & kExtendPin))) {
    const int king = kingSquareOf(p, side ^ 1);
    bool aligned = false;
    if (kind == kBishop) aligned = (bishopRays[king] & squareBit[to]) != 0;
    else if (kind == kRook) aligned = rankOf(to) == rankOf(king) || fileOf(to) == fileOf(king);
    pinCandidate = aligned && seeCapture(ctx, from, to, side) >= 0 && withinExtensionBudget(d, ply);
  }
  return d;
}

int extendAfterMove(SearchContext* ctx, const NodeState& node, Move move, int d, bool pinCandidate) {
  const int ply = node.ply, side = node.side;
  int& flags = ctx->extensionFlags[ply];
  const Position& p = ctx->pos;
  const Move previous = ctx->currentMove[ply - 1];
  if (ply >= 2 && flags == 0 && withinExtensionBudget(d, ply) && moveCaptured(previous) && moveCaptured(move) &&
      moveTo(previous) == moveTo(move)) {
    const bool bothPawns = moveCaptured(previous) == kPawn && moveCaptured(move) == kPawn;
    const bool neitherPawn = moveCaptured(previous) != kPawn && moveCaptured(move) != kPawn;
    if (bothPawns || neitherPawn) {
      ++d;
      flags |= kExtendRecapture;
    } else if (menBesidesPawns(p, side ^ 1) > 2) {
      ++d;
    }
  }
  if (ply > 2 && flags == 0 && withinExtensionBudget(d, ply)) {
    const Move twoBack = ctx->currentMove[ply - 2];
    if (moveCaptured(move) && moveCaptured(previous) && moveCaptured(twoBack) && moveFrom(move) == moveTo(twoBack))
      ++d;
  }
  if (pinCandidate && flags == 0) {
    const int to = moveTo(move);
    const int opponent = side ^ 1;
    Bitboard candidates[3] = {0, 0, 0};
    if (previous && movePiece(previous) != kKing && movePiece(previous) != kPawn)
      candidates[0] = squareBit[moveTo(previous)] & occupiedBy(p, opponent);
    if (movePiece(move) == kBishop) candidates[1] = queensOf(p, opponent) | rooksOf(p, opponent);
    else candidates[1] = queensOf(p, opponent);
    for (Bitboard c : candidates) {
      if (c && pinsAgainstKing(ctx, opponent, c, to, ply)) {
        ++d;
        flags |= kExtendPin;
        break;
      }
    }
  }
  return d;
}

int checkExtension(SearchContext* ctx, int ply, int side, int d, bool& givesCheck) {
  const Position& p = ctx->pos;
  givesCheck = isSquareAttacked(ctx, kingSquareOf(p, side ^ 1), side) != 0;
  ctx->inCheck[ply + 1] = givesCheck ? 1 : 0;
  ctx->extensionFlags[ply + 1] = 0;
  if (givesCheck && (d + ply <= 2 * searchRecord.iterationDepth ||
                     (withinExtensionBudget(d, ply) && std::abs(p.material) <= kCheckMaterialLimit))) {
    ctx->extensionFlags[ply + 1] = kExtendCheck;
    ++d;
  }
  return d;
}

bool reducedPreSearchApplies(const SearchContext* ctx, const NodeState& node, int alpha, int d, bool givesCheck) {
  const int men = node.menBesidesPawns;
  const bool menAllow = men > kKingAndTwoPieces || (men == kKingAndTwoPieces && d < kPreSearchTwoPiecesDepth) ||
                        (men == kKingAndOnePiece && d < kPreSearchOnePieceDepth);
  return !givesCheck && node.ply > 1 && alpha > -kMateBound && menAllow && d >= kPreSearchMinDepth &&
         !node.inCheck && ctx->extensionFlags[node.ply] == 0;
}

int searchChild(SearchContext* ctx, int alpha, int beta, int side, int depth, int ply) {
  return depth > 0 ? search(ctx, alpha, beta, side, depth, ply, true) : quiesce(ctx, alpha, beta, side, 1, ply);
}

// ------------------------------------------------------------ draw test

DrawKind isDrawn(SearchContext* ctx, int ply, int side) {
  if (ply == 1) return kNotDrawn;
  const PlyState& ps = ctx->plyState[ply];
  if (ps.halfmoveClock >= 100) return kDrawnByFiftyMoves;
  const Position& p = ctx->pos;
  if (ply > 2 && !p.whitePawns && !p.blackPawns && p.whitePieceUnits < kBareMaterialUnits &&
      p.blackPieceUnits < kBareMaterialUnits)
    return kDrawnByRepetitionOrMaterial;
  if (isOlderEdition()) return olderRepetition(ctx, ply, side);
  const int index = ply + ctx->gameKeyCount - 1;
  if (index < 0 || index >= kGameKeyCapacity) return kNotDrawn;
  const uint64_t key = p.hashKey;
  ctx->gameKeys[index] = key;
  int lowest = ply > 3 ? index - ps.halfmoveClock : 0;
  if (lowest < 0) lowest = 0;
  for (int j = index - 2; j >= lowest; j -= 2)
    if (ctx->gameKeys[j] == key) return kDrawnByRepetitionOrMaterial;
  return kNotDrawn;
}

// ------------------------------------------------------------ the move loop

namespace {

// The value of a cutoff at a node's own move: the killers and history
// learn the move, and the table keeps the bound (a split block leaves
// this to its node, which gets the merged value).
void recordCutoff(SearchContext* ctx, const NodeState& node, Move move, int value) {
  if (node.ply == 2 && searchRecord.request.reportRefutations)
    searchReporter().refutation(ctx->currentMove[1], move);
  updateKillersAndHistory(ctx, node.ply, node.depth, node.side, move);
  storeHashCutoff(ctx, node.ply, node.depth, node.side, value);
}

// Shares the rest of a node with an idle thread once a move has been
// searched.  Nothing when the node was not split; otherwise how its loop
// ends: all its moves are searched (the merged value has raised alpha
// where it could), or one cut off, or the search stopped.
std::optional<MoveLoopEnd> offerSplit(SearchContext* ctx, const NodeState& node, MoveLoop& loop) {
  const int ply = node.ply;
  if (ply <= 1 || threadPool.idleThreads.load(std::memory_order_relaxed) <= 0 || loop.movesSearched <= 0 ||
      node.depth < searchSettings().minSplitDepth.load(std::memory_order_relaxed))
    return std::nullopt;
  ctx->splitAlpha = loop.alpha;
  ctx->splitBeta = loop.beta;
  ctx->splitValue = loop.best;
  ctx->splitSide = node.side;
  ctx->splitDepth = node.depth;
  ctx->splitPly = ply;
  ctx->extensionFlags[ply] = loop.savedFlags;
  if (!splitNode(ctx)) return std::nullopt;
  if (stopped(ctx)) return MoveLoopEnd::kStopped;
  const int merged = ctx->mergedValue;
  if (merged > loop.alpha && merged >= loop.beta) {
    const PvRecord& line = ctx->pvArray[ply + 1];
    if (line.length >= ply) {
      ctx->currentMove[ply] = line.moves[ply];
      updateKillersAndHistory(ctx, ply, node.depth, node.side, line.moves[ply]);
    }
    storeHashCutoff(ctx, ply, node.depth, node.side, merged);
    loop.value = merged;
    return MoveLoopEnd::kCutoff;
  }
  if (merged > loop.alpha) loop.alpha = loop.best = merged;
  return MoveLoopEnd::kExhausted;
}

// The next move of the node: from its own selector, or, at a split
// point, from the parent's selector under the parent's lock.  0 when
// none is left.
template <bool kSplitPoint>
Move nextNodeMove(SearchContext* ctx, NodeState& node) {
  if constexpr (kSplitPoint) {
    return takeSplitPointMove(ctx, node);
  } else {
    const int stage = node.inCheck ? nextEvasion(ctx, node.ply, node.side) : nextMove(ctx, node.ply, node.side);
    if (!stage) return 0;
    if (node.inCheck) node.evasionCount = plyListSize(ctx, node.ply);
    return ctx->currentMove[node.ply];
  }
}

// Under MultiPV the root's value and line in force are those of the
// list's line 1, whichever line the move just searched took (a value
// above every listed line keeps its own).
void takeMultiPvLineOne(SearchContext* ctx, MoveLoop& loop) {
  const MultiPvLine& top = searchRecord.multiPvList[0];
  if (searchRecord.multiPvReported < 1 || top.numbers.score < loop.best) return;
  loop.best = top.numbers.score;
  ctx->pvArray[2] = top.line;
}

}  // namespace

template <bool kSplitPoint>
MoveLoopEnd searchMoves(SearchContext* ctx, NodeState& node, MoveLoop& loop) {
  const int ply = node.ply, side = node.side;
  const SearchRequest& request = searchRecord.request;
  for (;;) {
    const Move move = nextNodeMove<kSplitPoint>(ctx, node);
    if (!move) return MoveLoopEnd::kExhausted;
    bool fullWindowMove = loop.firstMove;
    const bool multiPvRoot = !kSplitPoint && ply == 1 && !singleLine();
    if (multiPvRoot && searchRecord.multiPvReported < request.multiPvLines) {
      // Until the MultiPV list is full each root move gets the full window.
      loop.beta = kInfinity;
      loop.alpha = loop.best = loop.alphaAtEntry = -kInfinity;
      ctx->pvArray[2].length = 0;
      ctx->pvArray[2].endKind = kPvEndLeaf;
      fullWindowMove = true;
    } else if (multiPvRoot) {
      // Then a move must beat the list's last line to take its place: it
      // is searched against that score, and to its exact score when it
      // does, whatever the lines above.
      loop.alpha = searchRecord.multiPvList[searchRecord.multiPvReported - 1].numbers.score;
    }
    ctx->extensionFlags[ply] = loop.savedFlags;
    if (!kSplitPoint) prefetchHash(side ^ 1, estimateKeyAfter(ctx, ply, move, side));
    bool pinCandidate;
    int d = extendBeforeMove(ctx, node, move, node.depth, pinCandidate);
    makeMove(ctx, ply, move, side);
    prefetchHash(side ^ 1, ctx->pos.hashKey);
    d = extendAfterMove(ctx, node, move, d, pinCandidate);
    if (!node.inCheck && kingAttacked(ctx, side)) {
      unmakeMove(ctx, ply, move, side);
      continue;
    }
    // The reply shown with a fail-high announcement: the first legal one.
    if (ply == 2 && loop.firstMove) searchRecord.replyMove = move;
    bool givesCheck;
    d = checkExtension(ctx, ply, side, d, givesCheck);
    // The reduced pre-search: a later move is tried two plies shallower
    // with a null window first; one that cannot raise alpha even then is
    // dropped without the full search.
    if (!loop.firstMove && reducedPreSearchApplies(ctx, node, loop.alpha, d, givesCheck)) {
      const int v = -searchChild(ctx, -loop.alpha - 1, -loop.alpha, side ^ 1, d - kPreSearchReduction, ply + 1);
      if (stopped(ctx)) {
        unmakeMove(ctx, ply, move, side);
        return MoveLoopEnd::kStopped;
      }
      if (v <= loop.alpha) {
        unmakeMove(ctx, ply, move, side);
        continue;
      }
    }
    // The first move (and each MultiPV root move) with the full window; a
    // later one with a null window, and again with the full one when it
    // lands inside.
    int v;
    if (fullWindowMove) {
      if (loop.firstMove && node.inCheck && node.evasionCount == 1 && withinExtensionBudget(d, ply)) {
        ++d;
        ctx->extensionFlags[ply] |= kExtendSingleReply;
      }
      v = -searchChild(ctx, -loop.beta, -loop.alpha, side ^ 1, d - 1, ply + 1);
      loop.firstMove = false;
    } else {
      v = -searchChild(ctx, -loop.alpha - 1, -loop.alpha, side ^ 1, d - 1, ply + 1);
      if (v > loop.alpha && v < loop.beta && !stopped(ctx))
        v = -searchChild(ctx, -loop.beta, -loop.alpha, side ^ 1, d - 1, ply + 1);
    }
    unmakeMove(ctx, ply, move, side);
    if (stopped(ctx)) return MoveLoopEnd::kStopped;
    if (v >= loop.beta) {
      if constexpr (kSplitPoint)
        failHighAtSplitPoint(ctx, ply);
      else
        recordCutoff(ctx, node, move, v);
      loop.value = v;
      return MoveLoopEnd::kCutoff;
    }
    if (v > loop.alpha) {
      loop.alpha = loop.best = v;
      if (multiPvRoot) takeMultiPvLineOne(ctx, loop);
      if (!kSplitPoint && ply == 1) searchRecord.iterationScore = loop.best;
    } else if (!kSplitPoint && ply == 1 && searchRecord.failHighPending && searchRecord.savedPv.length > 0) {
      restoreSavedPv(ctx, v);
    }
    ++loop.movesSearched;
    if constexpr (!kSplitPoint) {
      if (const std::optional<MoveLoopEnd> end = offerSplit(ctx, node, loop)) return *end;
    }
  }
}

template MoveLoopEnd searchMoves<true>(SearchContext* ctx, NodeState& node, MoveLoop& loop);

// ------------------------------------------------------------ search

int nullReduction(int depth, int men) {
  if (isOlderEdition()) return searchSettings().nullDepth;
  const bool shallow =
      depth < kNullDeepReductionDepth || (depth < kNullDeepReductionDepthFewMen && men <= kKingAndTwoPieces);
  return shallow ? kNullReduction : kNullDeepReduction;
}

int search(SearchContext* ctx, int alpha, int beta, int side, int depth, int ply, bool nullAllowed) {
  if (ply <= 2) searchRecord.replyMove = 0;
  // The ply limit: deeper nodes would run past the per-ply arrays and the
  // slots of a line.
  if (ply > kLastSearchPly) return beta;
  countNode(ctx->nodes);
  if (ctx->threadIndex == 0 && --ctx->pollCountdown <= 0 && pollInterval(ctx, false)) return alpha;
  ctx->inCheck[ply + 1] = 0;
  ctx->kingEvasions[ply] = 0;
  ctx->extensionFlags[ply + 1] = 0;

  if (ply == 1) {
    ctx->moveSelect[1].stage = kStageRoot;
  } else {
    if (isDrawn(ctx, ply, side)) {
      const int result = drawnNodeValue(ctx, ply, side);
      if (result < beta) {
        writeLine(ctx, ctx->pvArray[ply], ply, kPvEndLeaf);
        reportAtPly2(ctx, ply, side, result, alpha);
      }
      return result;
    }
    int hashScore = 0;
    switch (probeHash(ctx, ply, depth, side, &hashScore, alpha, beta)) {
      case kHashUpper: return alpha;
      case kHashLower: return beta;
      case kHashExact:
        if (hashScore >= beta) return hashScore;
        writeLine(ctx, ctx->pvArray[ply], ply, kPvEndHashExact);
        reportAtPly2(ctx, ply, side, hashScore, alpha);
        return hashScore;
      case kHashAvoidNull: nullAllowed = false; break;
      default: break;
    }
    if (tablebaseProbeWanted(ctx, depth, ply)) {
      ++ctx->tbHits;
      int value;
      if (probeTablebase(ctx, ply, side, &value)) {
        if (value > kMateBound) value += 1 - ply;
        else if (value < -kMateBound) value += ply;
        else if (value == 0) value = drawValue(side);
        if (value >= beta) return value;
        writeLine(ctx, ctx->pvArray[ply], ply, kPvEndTablebase);
        reportAtPly2(ctx, ply, side, value, alpha);
        return value;
      }
    }
    startMoveSelection(ctx, ply, kStageHashMove);
  }

  const Position& p = ctx->pos;
  NodeState node;
  node.ply = ply;
  node.side = side;
  node.depth = depth;
  node.inCheck = ply > 1 && ctx->inCheck[ply] != 0;
  node.menBesidesPawns = menBesidesPawns(p, side);

  // Null move: when the side to move passes and a reduced search still
  // holds beta, a real move would too, so the node fails high at a
  // fraction of the cost.  Left out in check, after a check without a king
  // reply two plies up, and with the material where a pass may be the
  // best move (zugzwang).
  if (ply >= 2 && nullAllowed && !node.inCheck &&
      !(ply > 2 && ctx->inCheck[ply - 2] && ctx->kingEvasions[ply - 2] == 0) &&
      nullMoveMaterialAllows(p, side, depth)) {
    makeMove(ctx, ply, 0, side);
    prefetchHash(side ^ 1, ctx->pos.hashKey);
    ctx->currentMove[ply] = 0;
    const int reduction = nullReduction(depth, node.menBesidesPawns);
    const int nullDepthLeft = depth - reduction - 1;
    const int v = nullDepthLeft >= 1 ? -search(ctx, -beta, 1 - beta, side ^ 1, nullDepthLeft, ply + 1, false)
                                     : -quiesce(ctx, -beta, 1 - beta, side ^ 1, 1, ply + 1);
    unmakeMove(ctx, ply, 0, side);
    if (stopped(ctx)) return 0;
    if (v >= beta) {
      storeHashCutoff(ctx, ply, depth, side, v);
      return v;
    }
  }

  // Internal iterative deepening: on the root window without a hash move,
  // a search two plies shallower finds the move to try first, since the
  // first move decides what the rest of the node costs.  A fail low is
  // searched again with the window open below, which still yields a move.
  if (ply >= 2 && !ctx->hashMove[ply] && depth >= kIidMinDepth && isRootWindow(ply, alpha, beta)) {
    ctx->currentMove[ply] = 0;
    int v = search(ctx, alpha, beta, side, depth - kIidReduction, ply, true);
    if (stopped(ctx)) return 0;
    const PvRecord& line = ctx->pvArray[ply];
    if (v > alpha && v < beta) {
      if (line.length >= ply) ctx->hashMove[ply] = line.moves[ply];
    } else if (v >= beta) {
      ctx->hashMove[ply] = ctx->currentMove[ply];
    } else {
      v = search(ctx, -kMate, beta, side, depth - kIidReduction, ply, true);
      if (stopped(ctx)) return 0;
      if (v < beta && line.length >= ply) ctx->hashMove[ply] = line.moves[ply];
    }
    startMoveSelection(ctx, ply, kStageHashMove);
  }

  // The move loop.
  MoveLoop loop;
  loop.alpha = loop.best = loop.alphaAtEntry = alpha;
  loop.beta = beta;
  loop.savedFlags = ctx->extensionFlags[ply];
  node.evasionCount = 0;
  switch (searchMoves<false>(ctx, node, loop)) {
    case MoveLoopEnd::kStopped: return 0;
    case MoveLoopEnd::kCutoff: return loop.value;
    case MoveLoopEnd::kExhausted: break;
  }
  alpha = loop.alpha;
  beta = loop.beta;
  const int best = loop.best, alphaAtEntry = loop.alphaAtEntry;
  const bool firstMove = loop.firstMove;

  if (firstMove) {
    // No legal move: mate or stalemate.
    const int result = kingAttacked(ctx, side) ? matedIn(ply) : drawValue(side);
    if (result < alpha || result >= beta) return result;
    // A root line of this move at this depth is in force already; under
    // MultiPV the move's line goes to the list all the same.
    if (ply == 2 && singleLine()) {
      const PvRecord& root = ctx->pvArray[2];
      if (root.length >= 1 && root.moves[1] == ctx->currentMove[1] && root.depth == searchRecord.iterationDepth)
        return result;
    }
    writeLine(ctx, ctx->pvArray[ply], ply, kPvEndLeaf);
    reportAtPly2(ctx, ply, side, result, alpha);
    return result;
  }
  if (best == alphaAtEntry) {
    reportAtPly2(ctx, ply, side, best, alphaAtEntry);
    storeHash(ctx, ply, depth, side, best, alphaAtEntry);
    return best;
  }
  ctx->pvArray[ply] = ctx->pvArray[ply + 1];
  if (ply == 2) searchRecord.rootResultReady = 1;
  const PvRecord& line = ctx->pvArray[ply];
  if (line.length >= ply) updateKillersAndHistory(ctx, ply, depth, side, line.moves[ply]);
  if (ply == 2) reportPv(ctx, side, -best, -alphaAtEntry);
  storeHash(ctx, ply, depth, side, best, alphaAtEntry);
  return best;
}

// ------------------------------------------------------------ quiescence

int quiesce(SearchContext* ctx, int alpha, int beta, int side, int qdepth, int ply) {
  // The reply searched to an earlier root move is no reply to this one.
  if (ply == 2) searchRecord.replyMove = 0;
  // The ply limit, as in the full-width search.
  if (ply > kLastSearchPly) return alpha;
  if (ctx->seldepth < ply) ctx->seldepth = ply;
  countNode(ctx->quiesceNodes);
  if (ctx->threadIndex == 0 && --ctx->pollCountdown <= 0 && pollInterval(ctx, true)) return 0;

  const bool inCheck = ctx->inCheck[ply] != 0;
  if (qdepth > 1 && inCheck) --qdepth;
  if (qdepth > 1 && ctx->inCheck[ply - 1] && plyListSize(ctx, ply - 1) == 1 &&
      ply <= 2 * searchRecord.iterationDepth + kQuiesceSingleReplyPlies)
    --qdepth;

  if (isDrawn(ctx, ply, side)) {
    const int value = drawnNodeValue(ctx, ply, side);
    if (value < beta) {
      writeLine(ctx, ctx->pvArray[ply], ply, kPvEndLeaf);
      if (ply == 2) reportPv(ctx, side, -value, -alpha);
    }
    return value;
  }
  if (qdepth > kQuiesceMaxDepth) qdepth = kQuiesceMaxDepth;

  const Position& p = ctx->pos;
  const int alphaAtEntry = alpha;
  int best = alpha;
  RecognizerResult recognized = kRecognizerUnknown;
  auto bishopWithRookPawns = [&](int s) {
    return pieceUnitsOf(p, s) == 3 && bishopsOf(p, s) && !(pawnsOf(p, s) & ~(fileMask[0] | fileMask[7]));
  };
  // Endings the draw recognizer knows end the line here: a draw, or for a
  // drawish one the evaluation, where a side that cannot win scores no
  // more than the draw.
  if (!p.whitePawns || !p.blackPawns || bishopWithRookPawns(kWhite) || bishopWithRookPawns(kBlack)) {
    recognized = recognizeDraw(ctx, side);
    if (recognized != kRecognizerUnknown && !inCheck) {
      const int draw = drawValue(side);
      int v = draw;
      if (recognized == kRecognizerDrawish) {
        v = evaluate(ctx, ply, side, -kFullWindow, kFullWindow);
        const int canWinSide = side == kWhite ? ctx->canWinWhite : ctx->canWinBlack;
        const int canWinOther = side == kWhite ? ctx->canWinBlack : ctx->canWinWhite;
        if ((v > draw && !canWinSide) || (v < draw && !canWinOther)) v = draw;
      }
      if (v >= beta) return beta;
      if (v > alpha) {
        alpha = best = v;
        writeLine(ctx, ctx->pvArray[ply + 1], ply, kPvEndLeaf);
      }
    }
  }

  if (recognized == kRecognizerUnknown || inCheck) {
    int hashScore = 0;
    switch (probeHash(ctx, ply, 1 - qdepth, side, &hashScore, alpha, beta)) {
      case kHashUpper: return alpha;
      case kHashLower: return beta;
      case kHashExact:
        if (hashScore >= beta) return hashScore;
        writeLine(ctx, ctx->pvArray[ply], ply, kPvEndHashExact);
        if (ply == 2) reportPv(ctx, side, -hashScore, -alpha);
        return hashScore;
      default: break;
    }
  }

  if (recognized == kRecognizerUnknown && !inCheck) {
    // Stand pat, with a lazy test on material and the positional margins;
    // a side behind that keeps giving check is evaluated in full, since
    // the evaluation damps a perpetual check that material cannot see.
    const int m = (side == kWhite ? p.material : -p.material) * evaluationState.materialWeight / 20;
    bool checkedInARow = ply > kPerpetualCheckPlies;
    for (int k = 1; checkedInARow && k <= kPerpetualCheckPlies; k += 2) checkedInARow = ctx->inCheck[ply - k] != 0;
    int v = 0;
    bool standPat = true;
    if (m < evaluationState.drawOfferWindow - kPerpetualCheckDeficit && ply > kPerpetualCheckPlies &&
        queensOf(p, side) && checkedInARow) {
      v = evaluate(ctx, ply, side, alpha, beta);
    } else {
      const int own = side == kWhite ? ctx->positionalMarginWhite : ctx->positionalMarginBlack;
      const int other = side == kWhite ? ctx->positionalMarginBlack : ctx->positionalMarginWhite;
      if (m - other >= beta) return beta;
      if (m + own <= alpha) standPat = false;
      else v = evaluate(ctx, ply, side, alpha, beta);
    }
    if (standPat && v > alpha) {
      if (v >= beta) return v;
      alpha = best = v;
      writeLine(ctx, ctx->pvArray[ply + 1], ply, kPvEndLeaf);
    }
  } else if (kingAttacks[p.whiteKingSquare] & squareBit[p.blackKingSquare]) {
    // Kings side by side: the last move was illegal, and the king is taken.
    return kKingCaptureScore;
  }

  startMoveSelection(ctx, ply, kStageHashMove);
  for (;;) {
    const int stage = inCheck ? nextEvasion(ctx, ply, side) : nextQuiesceMove(ctx, ply, side, qdepth);
    if (!stage) break;
    const Move move = ctx->currentMove[ply];
    if (moveCaptured(move) == kKing) return kKingCaptureScore;
    prefetchHash(side ^ 1, estimateKeyAfter(ctx, ply, move, side));
    makeMove(ctx, ply, move, side);
    prefetchHash(side ^ 1, ctx->pos.hashKey);
    ctx->inCheck[ply + 1] = isSquareAttacked(ctx, kingSquareOf(ctx->pos, side ^ 1), side);
    const int v = -quiesce(ctx, -beta, -alpha, side ^ 1, qdepth + 1, ply + 1);
    unmakeMove(ctx, ply, move, side);
    if (stopped(ctx)) return 0;
    if (v <= alpha) continue;
    if (v >= beta) {
      storeHashCutoff(ctx, ply, 1 - qdepth, side, v);
      return v;
    }
    alpha = best = v;
  }

  if (inCheck && plyListSize(ctx, ply) == 0) {
    const int mate = matedIn(ply);
    if (mate <= alpha) return alpha;
    if (mate >= beta) return beta;
    writeLine(ctx, ctx->pvArray[ply], ply, kPvEndLeaf);
    if (ply == 2) reportPv(ctx, side, -mate, -alphaAtEntry);
    return mate;
  }
  if (best != alphaAtEntry) {
    ctx->pvArray[ply] = ctx->pvArray[ply + 1];
    // A root move searched straight into the quiescence search (the first
    // iteration) gives the MultiPV list its line, as a full-width node at
    // ply 2 does; one line at a time, the root keeps it unreported.
    if (ply == 2 && !singleLine()) reportPv(ctx, side, -best, -alphaAtEntry);
  }
  storeHash(ctx, ply, 1 - qdepth, side, best, alphaAtEntry);
  return best;
}
