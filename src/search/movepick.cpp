// Move selection: the staged selector of full-width nodes and of the root,
// the quiescence selector and the evasion selector, with killers and
// history.
#include "search/movepick.h"

#include <cstring>

#include "board/board.h"
#include "board/movetext.h"
#include "platform/platform.h"
#include "search/report.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_margins.h"

namespace {

// The score of a list entry taken out (the hash move, already tried): it
// sorts below every capture.
constexpr int kTakenOutScore = -999999;

// An ordering key sorts by value, highest first, then by list position:
// the offset value above nine bits of the reversed position in the list
// above one bit that marks a bound not yet resolved by the exchange
// evaluation.  Values lie within a king's value of 0.
constexpr int kKeyValueOffset = 1 << 17;
constexpr int32_t orderKey(int value, int position, bool bound) {
  return ((value + kKeyValueOffset) << 9 | (kMaxMovesPerPosition - 1 - position)) << 1 | (bound ? 1 : 0);
}
constexpr int32_t resolvedKey(int32_t boundKey, int value) {
  return (value + kKeyValueOffset) << 10 | (boundKey & 0x3fe);
}
constexpr bool isBound(int32_t key) { return key & 1; }
static_assert(kMaxMovesPerPosition <= 512 && kKingValue + 1 < kKeyValueOffset);

// Ends the sorting of the run [start, n): the list's slots past it are
// emptied and the handing out starts at its head.
inline void startSortedRun(Move* stack, MoveSelectState& st, int start, int n, int end) {
  for (int i = n; i < end; ++i) stack[i] = 0;
  st.next = start;
  st.counter = n - start;
}

// Takes the head of the sorted run off the list.
inline Move takeHead(Move* stack, MoveSelectState& st) {
  const Move m = stack[st.next];
  stack[st.next++] = 0;
  --st.counter;
  return m;
}

// Adds a move to the run [start, end) sorted by key, highest first.
inline void insertByKey(Move* stack, int32_t* keys, int start, int& end, Move m, int32_t key) {
  int j = end++;
  for (; j > start && keys[j - 1] < key; --j) {
    stack[j] = stack[j - 1];
    keys[j] = keys[j - 1];
  }
  stack[j] = m;
  keys[j] = key;
}

// Gives the head of the sorted run [head, last] its resolved key and moves
// it down to its place.
inline void settleHead(Move* stack, int32_t* keys, int head, int last, int32_t key) {
  const Move m = stack[head];
  int j = head;
  for (; j < last && keys[j + 1] > key; ++j) {
    stack[j] = stack[j + 1];
    keys[j] = keys[j + 1];
  }
  stack[j] = m;
  keys[j] = key;
}

// Appends the moves of a generator call to the ply's list.
template <typename Generate>
void appendMoves(SearchContext* ctx, int ply, Generate generate) {
  int at = ctx->moveListStart[ply];
  if (!moveStackHasRoom(at)) return;
  Move* end = generate(ctx->moveStack + at);
  ctx->moveListStart[ply] = static_cast<int32_t>(end - ctx->moveStack);
}

inline MoveStage hand(SearchContext* ctx, int ply, Move move, MoveStage stage) {
  ctx->currentMove[ply] = move;
  ctx->currentMoveStage[ply] = stage;
  return stage;
}

// The non-zero move of greatest positive history in the list (the first
// of equal ones), or -1.
int bestHistoryIndex(SearchContext* ctx, int ply, int side) {
  const int32_t* history = historyTable(ctx, side);
  int best = -1, bestValue = 0;
  for (int i = ctx->moveListStart[ply - 1]; i < ctx->moveListStart[ply]; ++i) {
    Move m = ctx->moveStack[i];
    if (m && history[historyIndex(m)] > bestValue) {
      bestValue = history[historyIndex(m)];
      best = i;
    }
  }
  return best;
}

MoveStage rootStage(SearchContext* ctx) {
  const int n = rootMoveCount(ctx);
  Move* list = rootMoves(ctx);
  const bool multiPvMode = searchRecord.request.multiPvLines > 1;
  int marked = 0;
  for (int i = 0; i < n; ++i) marked += searchRecord.rootMoveSearched[i] != 0;
  searchRecord.rootMoveIndex = marked;
  if (!multiPvMode && marked == 1 && searchRecord.rootMoveSearched[0] &&
      searchRecord.iterationScore == searchRecord.rootAlpha) {
    // The first move failed low: let think widen the window twice, then
    // go on with the other moves (under MultiPV it has the full window).
    if (searchRecord.failLowState < kFailLowWidenings) return kStageDone;
    reportFailLow(ctx, searchRecord.rootAlpha);
  }
  int i = 0;
  while (i < n && searchRecord.rootMoveSearched[i]) ++i;
  if (i == n) return kStageDone;
  const int64_t nodes = searchedNodes(ctx);
  searchRecord.rootMoveStartNodes[i] = nodes;
  auto nodesSince = [&](int k) {
    int64_t d = nodes - searchRecord.rootMoveStartNodes[k];
    return static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : d);
  };
  if (!multiPvMode) {
    if (i > 0) searchRecord.rootMoveScores[i - 1] = nodesSince(i - 1);
    else searchRecord.rootMoveScores[n - 1] = nodesSince(n - 1);
  }
  if (i == 0 && searchRecord.iterationDepth > (multiPvMode ? kMultiPvOrderAfterDepth : kNodeOrderAfterDepth)) {
    // Order the moves by the nodes their subtrees took (the moves that have
    // been best in the last iteration stay in front), or by score under
    // MultiPV.
    int from = multiPvMode ? 0 : searchRecord.bestMoveChanges + 1;
    if (from < n) sortByScore(list + from, searchRecord.rootMoveScores + from, n - from);
    for (int k = 0; k < n; ++k) searchRecord.rootMoveScores[k] = multiPvMode ? kNoScore : 0;
    searchRecord.bestMoveChanges = 0;
  } else if (i == 0 && multiPvMode) {
    // The first iteration's lines score their moves for the second's
    // order; a move without a line keeps its place after them.
    for (int k = 0; k < n; ++k) searchRecord.rootMoveScores[k] = kNoScore;
  }
  ++searchRecord.rootMoveIndex;
  ctx->currentMove[1] = list[i];
  ctx->currentMoveStage[1] = kStageRoot;
  searchRecord.rootMoveSearched[i] = 1;
  searchRecord.rootMovePosition = i + 1;
  if (nodes > searchSettings().pvOutputNodes) {
    searchRecord.currmoveMove = list[i];
    searchRecord.currmoveNumber = i + 1;
    const int64_t now = searchGame().clockMillis();
    // At most ten a second after the first.
    if (i == 0 || now - searchRecord.lastCurrmoveTick >= 100) {
      searchReporter().currentRootMove(searchRecord.currmoveMove, searchRecord.currmoveNumber);
      searchRecord.lastCurrmoveTick = now;
    }
  }
  return kStageRoot;
}

}  // namespace

MoveStage nextMove(SearchContext* ctx, int ply, int side) {
  MoveSelectState& st = ctx->moveSelect[ply];
  Move* stack = ctx->moveStack;
  switch (st.stage) {
    case kStageHashMove:
      st.stage = kStageGenerateCaptures;
      if (Move h = ctx->hashMove[ply]) {
        ctx->currentMove[ply] = h;
        if (isPseudoLegal(ctx, ply, side, h)) return hand(ctx, ply, h, kStageHashMove);
        ctx->hashMove[ply] = 0;
      }
      [[fallthrough]];
    case kStageGenerateCaptures: {
      st.stage = kStageGoodCaptures;
      const int start = ctx->moveListStart[ply];
      appendMoves(ctx, ply, [&](Move* out) {
        return generateMoves(ctx, ply, /*checksToo=*/false, side, occupiedBy(ctx->pos, side ^ 1),
                             /*capturesToo=*/true, out);
      });
      const int count = ctx->moveListStart[ply] - start;
      int scores[kMaxMovesPerPosition];
      const Move hashMove = ctx->hashMove[ply];
      st.counter = 0;
      for (int k = 0; k < count; ++k) {
        Move m = stack[start + k];
        if (m == hashMove) {
          scores[k] = kTakenOutScore;
          stack[start + k] = 0;
          continue;
        }
        int mover = pieceValue[movePiece(m)], victim = pieceValue[moveCaptured(m)];
        if (mover < victim) {
          scores[k] = victim - mover;
          ++st.counter;
        } else {
          scores[k] = seeCapture(ctx, moveFrom(m), moveTo(m), side);
          if (scores[k] >= 0) ++st.counter;
        }
      }
      if (st.counter) sortByScore(stack + start, scores, count);
      st.next = start;
    }
      [[fallthrough]];
    case kStageGoodCaptures:
      if (st.counter > 0) {
        Move m = stack[st.next];
        stack[st.next++] = 0;
        if (--st.counter == 0) st.stage = kStageKiller1;
        return hand(ctx, ply, m, kStageGoodCaptures);
      }
      st.stage = kStageKiller1;
      [[fallthrough]];
    case kStageKiller1:
      st.stage = kStageKiller2;
      if (Move k = ctx->killer1[ply]; k != ctx->hashMove[ply] && isPseudoLegal(ctx, ply, side, k))
        return hand(ctx, ply, k, kStageKiller1);
      [[fallthrough]];
    case kStageKiller2:
      st.stage = kStageGenerateQuiet;
      if (Move k = ctx->killer2[ply]; k != ctx->hashMove[ply] && isPseudoLegal(ctx, ply, side, k))
        return hand(ctx, ply, k, kStageKiller2);
      [[fallthrough]];
    case kStageGenerateQuiet:
      appendMoves(ctx, ply, [&](Move* out) {
        return generateMoves(ctx, ply, /*checksToo=*/false, side, ~occupiedSquares(ctx->pos),
                             /*capturesToo=*/false, out);
      });
      st.stage = kStageHistoryFirst;
      [[fallthrough]];
    case kStageHistoryFirst: {
      st.counter = 1;
      st.stage = kStageHistory;
      const Move h = ctx->hashMove[ply], k1 = ctx->killer1[ply], k2 = ctx->killer2[ply];
      for (int i = ctx->moveListStart[ply - 1]; i < ctx->moveListStart[ply]; ++i) {
        Move m = stack[i];
        if (m && (m == h || m == k1 || m == k2)) stack[i] = 0;
      }
      int best = bestHistoryIndex(ctx, ply, side);
      if (best >= 0) {
        Move m = stack[best];
        stack[best] = 0;
        return hand(ctx, ply, m, kStageHistoryFirst);
      }
      st.stage = kStageRemaining;
      st.next = ctx->moveListStart[ply - 1];
      break;
    }
    case kStageHistory: {
      int best = bestHistoryIndex(ctx, ply, side);
      if (best >= 0) {
        Move m = stack[best];
        stack[best] = 0;
        if (++st.counter >= kHistoryOrderedMoves) {
          st.stage = kStageRemaining;
          st.next = ctx->moveListStart[ply - 1];
        }
        return hand(ctx, ply, m, kStageHistory);
      }
      st.stage = kStageRemaining;
      st.next = ctx->moveListStart[ply - 1];
      break;
    }
    case kStageRemaining: break;
    case kStageRoot: return rootStage(ctx);
    default: return kStageDone;
  }
  // kStageRemaining: the rest in list order (bad captures, then quiet moves).
  while (st.next < ctx->moveListStart[ply]) {
    Move m = stack[st.next++];
    if (m) return hand(ctx, ply, m, kStageRemaining);
  }
  return kStageDone;
}

MoveStage nextQuiesceMove(SearchContext* ctx, int ply, int side, int qdepth) {
  MoveSelectState& st = ctx->moveSelect[ply];
  Move* stack = ctx->moveStack;
  switch (st.stage) {
    case kStageHashMove:
      st.stage = kStageGenerateCaptures;
      if (Move h = ctx->hashMove[ply]) {
        if (isPseudoLegal(ctx, ply, side, h)) return hand(ctx, ply, h, kStageHashMove);
        ctx->hashMove[ply] = 0;
      }
      [[fallthrough]];
    case kStageGenerateCaptures: {
      st.stage = kStageGoodCaptures;
      const Position& p = ctx->pos;
      const int men = menBesidesPawns(p, side);
      const int rootUnits = side == kWhite ? evaluationState.rootWhiteUnits : evaluationState.rootBlackUnits;
      const bool canFollowUp =
          men > kKingAndOnePiece || (queensOf(p, side) && rootUnits >= kQuiesceChecksQueenRootUnits);
      const bool checksToo = canFollowUp && (p.material < 0 ? -p.material : p.material) <= kCheckMaterialLimit &&
                             searchRecord.iterationDepth >= kQuiesceChecksFromIteration && qdepth <= kQuiesceCheckDepth;
      const int start = ctx->moveListStart[ply];
      appendMoves(ctx, ply, [&](Move* out) {
        return generateMoves(ctx, ply, checksToo, side, occupiedBy(p, side ^ 1), /*capturesToo=*/true, out);
      });
      // The moves besides the hash move, sorted by key: a capture that
      // wins material outright is keyed by its gain, any other by the
      // victim's value, a bound on its exchange.
      const int end = ctx->moveListStart[ply];
      int32_t* keys = ctx->moveScores;
      const Move hashMove = ctx->hashMove[ply];
      int n = start;
      for (int i = start; i < end; ++i) {
        const Move m = stack[i];
        if (m == hashMove) continue;
        const int victim = pieceValue[moveCaptured(m)];
        const int gain = victim - pieceValue[movePiece(m)];
        insertByKey(stack, keys, start, n, m,
                    gain >= 1 ? orderKey(gain, i - start, false) : orderKey(victim, i - start, true));
      }
      startSortedRun(stack, st, start, n, end);
    }
      [[fallthrough]];
    case kStageGoodCaptures: {
      // The captures go out by score, highest first, equal scores in list
      // order.  The head of the sorted run is handed out once its score is
      // known; a bound at the head is resolved by the exchange and moved
      // down to its place (no exchange gains more than the victim, so the
      // order is that of scoring every capture first).
      int32_t* keys = ctx->moveScores;
      while (st.counter > 0) {
        const int i = st.next;
        const Move m = stack[i];
        if (!isBound(keys[i])) return hand(ctx, ply, takeHead(stack, st), kStageGoodCaptures);
        // Losing captures are dropped, except promotions and, next to the
        // quiescence root, en passant.
        const int see = seeCapture(ctx, moveFrom(m), moveTo(m), side);
        if (see < 0 && !movePromotion(m)) {
          const int ep = ctx->plyState[ply].enPassantSquare;
          const bool enPassant = ep && moveTo(m) == ep && moveCaptured(m) && ctx->pos.board[moveTo(m)] == 0;
          if (!(qdepth == 1 && enPassant)) {
            takeHead(stack, st);
            continue;
          }
        }
        settleHead(stack, keys, i, i + st.counter - 1, resolvedKey(keys[i], see < 0 ? 0 : see));
      }
      st.stage = kStageDone;
      return kStageDone;
    }
    default: return kStageDone;
  }
}

MoveStage nextEvasion(SearchContext* ctx, int ply, int side) {
  MoveSelectState& st = ctx->moveSelect[ply];
  Move* stack = ctx->moveStack;
  switch (st.stage) {
    case kStageHashMove: {
      ctx->kingEvasions[ply] = 0;
      appendMoves(ctx, ply, [&](Move* out) { return generateEvasions(ctx, ply, side, out); });
      if (Move h = ctx->hashMove[ply]) {
        st.stage = kStageScoreEvasions;
        // A stale entry or a learned line may hold a move that leaves the
        // king in check: only a generated evasion is searched.
        bool isEvasion = false;
        for (int i = ctx->moveListStart[ply - 1]; i < ctx->moveListStart[ply]; ++i)
          if (stack[i] == h) isEvasion = true;
        if (isEvasion && isPseudoLegal(ctx, ply, side, h)) return hand(ctx, ply, h, kStageHashMove);
        ctx->hashMove[ply] = 0;
      }
    }
      [[fallthrough]];
    case kStageScoreEvasions: {
      // The evasions besides the hash move, sorted by key: a capture that
      // wins material outright is keyed by its gain, any other by its
      // exchange, a king move one less; an exchange is evaluated only when
      // the move reaches the head of the run, keyed till then by the
      // victim's value, a bound on it.
      st.stage = kStageRemaining;
      const int start = ctx->moveListStart[ply - 1];
      const int end = ctx->moveListStart[ply];
      int32_t* keys = ctx->moveScores;
      const Move hashMove = ctx->hashMove[ply];
      int n = start;
      for (int i = start; i < end; ++i) {
        const Move m = stack[i];
        if (hashMove && m == hashMove) continue;
        const int mover = pieceValue[movePiece(m)], victim = pieceValue[moveCaptured(m)];
        insertByKey(stack, keys, start, n, m,
                    mover < victim ? orderKey(victim - mover, i - start, false)
                                   : orderKey(victim - (movePiece(m) == kKing ? 1 : 0), i - start, true));
      }
      startSortedRun(stack, st, start, n, end);
    }
      [[fallthrough]];
    case kStageRemaining: {
      int32_t* keys = ctx->moveScores;
      while (st.counter > 0) {
        const int i = st.next;
        const Move m = stack[i];
        if (!isBound(keys[i])) return hand(ctx, ply, takeHead(stack, st), kStageRemaining);
        const int see = seeCapture(ctx, moveFrom(m), moveTo(m), side) - (movePiece(m) == kKing ? 1 : 0);
        settleHead(stack, keys, i, i + st.counter - 1, resolvedKey(keys[i], see));
      }
      return kStageDone;
    }
    default: return kStageDone;
  }
}

void clearKillersAndHistory(SearchContext* ctx) {
  std::memset(ctx->historyWhite, 0, sizeof ctx->historyWhite);
  std::memset(ctx->historyBlack, 0, sizeof ctx->historyBlack);
  for (int p = 0; p < kMaxPly; ++p) {
    ctx->killer1[p] = ctx->killer2[p] = 0;
    ctx->killerCount1[p] = ctx->killerCount2[p] = 0;
  }
}

void updateKillersAndHistory(SearchContext* ctx, int ply, int depth, int side, Move move) {
  if (move & kCaptureOrPromotionBits) return;  // only quiet moves
  addHistory(historyTable(ctx, side)[historyIndex(move)], depth * depth);
  if (move == ctx->killer1[ply]) {
    ++ctx->killerCount1[ply];
  } else if (move == ctx->killer2[ply]) {
    if (++ctx->killerCount2[ply] > ctx->killerCount1[ply]) {
      std::swap(ctx->killer1[ply], ctx->killer2[ply]);
      std::swap(ctx->killerCount1[ply], ctx->killerCount2[ply]);
    }
  } else {
    ctx->killer2[ply] = move;
    ctx->killerCount2[ply] = 1;
  }
}
