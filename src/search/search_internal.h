// Pieces of the move loop that the full-width search, the split points
// of the parallel search and the hash probe share.
#pragma once

#include "board/board.h"
#include "board/context.h"
#include "search/search_record.h"

// Sorts moves with their scores, highest first; equal scores keep their
// order (the result of an adjacent-swap bubble sort that swaps only when
// the left score is strictly smaller).
inline void sortByScore(Move* moves, int* scores, int count) {
  for (int i = 1; i < count; ++i) {
    Move m = moves[i];
    int s = scores[i];
    int j = i;
    while (j > 0 && scores[j - 1] < s) {
      moves[j] = moves[j - 1];
      scores[j] = scores[j - 1];
      --j;
    }
    moves[j] = m;
    scores[j] = s;
  }
}

// One line at a time, not a MultiPV list.
inline bool singleLine() { return searchRecord.request.multiPvLines == 1; }

// A ponder or analysis search: the clock never ends it, and it ends by
// itself only at its depth limit.
inline bool searchPonders() { return searchRecord.request.mode != SearchMode::kThink; }

// A clock can end the search: the game's clocks run, or the move has a
// fixed time.  Only then does the time control ask anything (and take the
// helper thread in a while).
inline bool clockCanEndSearch(const SearchLimits& limits) { return limits.clockRunning || limits.moveTimeMillis > 0; }

// The node ends at once: the search was aborted, or the context's split
// block was told to stop (a sibling failed high, or its parent stopped).
inline bool stopped(const SearchContext* ctx) {
  return searchRecord.abortSearch.load(std::memory_order_relaxed) || ctx->stopFlag.load(std::memory_order_relaxed);
}
// The men of a side other than pawns, king included.
inline int menBesidesPawns(const Position& p, int side) { return PopCount(occupiedBy(p, side) & ~pawnsOf(p, side)); }
// The depth reduction of a null move for a side with `men` men besides
// pawns; the hash probe asks it too, to tell whether a null move can
// succeed at a node.
int nullReduction(int depth, int men);

// Acts on the stop requests of the clock gathered so far: a root move
// that failed high gets its time below the hard limit; otherwise the
// search stops once the root has a result.  True when it stops now.
bool stopOnTimeRequest();

// What a node's moves are tried against.
struct NodeState {
  int ply;
  int side;
  int depth;
  bool inCheck;
  int evasionCount;     // moves in the ply's evasion list (in check)
  int menBesidesPawns;  // the side's men other than pawns, king included
};

// The extensions of a ply, in extensionFlags[ply] (kExtendCheck is set by
// the parent when its move gives check).  While a ply's flags are not zero
// its moves get no further pawn-push, recapture or pin extension, and no
// reduced pre-search.
enum ExtensionFlag {
  kExtendCheck = 0x01,          // the move into this ply gave check
  kExtendRecapture = 0x02,      // a recapture of like material
  kExtendPawnPush = 0x04,       // a pawn to the seventh rank
  kExtendSingleReply = 0x08,    // the only reply to a check
  kExtendQueenEvasion = 0x20,   // a queen move out of a check with no king move
  kExtendPin = 0x40,            // a pin against the king
};

// Extensions decided before the move is made (queen evasion, pawn to the
// seventh rank) and whether it is a pin candidate; returns the new depth.
int extendBeforeMove(SearchContext* ctx, const NodeState& node, Move move, int d, bool& pinCandidate);
// Extensions decided after the move is made (recapture, capture chain,
// pin); returns the new depth.
int extendAfterMove(SearchContext* ctx, const NodeState& node, Move move, int d, bool pinCandidate);
// Marks the child's check state and extends a check within the budget.
int checkExtension(SearchContext* ctx, int ply, int side, int d, bool& givesCheck);
// The reduced pre-search of a later move applies.
bool reducedPreSearchApplies(const SearchContext* ctx, const NodeState& node, int alpha, int d, bool givesCheck);
// A child search, or the quiescence search when no depth is left.
int searchChild(SearchContext* ctx, int alpha, int beta, int side, int depth, int ply);

// The window and counts of a node's move loop.
struct MoveLoop {
  int alpha = 0, beta = 0;
  // The best value so far (alpha as raised) and alpha at entry; the root
  // resets them while it fills a MultiPV list, whose line 1 then gives
  // its best.
  int best = 0, alphaAtEntry = 0;
  // The ply's extension flags at entry: every move starts from them.
  int savedFlags = 0;
  // No move searched yet with the full window (a split block's moves are
  // never the first: the node searched that one before it split).
  bool firstMove = true;
  int movesSearched = 0;
  int value = 0;  // the value that cut off
};
// How a move loop ended.
enum class MoveLoopEnd {
  kExhausted,  // every move searched (the window tells what they gave)
  kCutoff,     // a move failed high with `value`
  kStopped,    // the search was aborted, or the block told to stop
};
// The move loop of a node, for its own moves (search) and for a split
// block's share of a node's moves (taken from the parent's selector).
// Each move: the extensions decided before it, made, the extensions after
// it, the legality test and the check extension; a later move first gets
// the reduced pre-search; then the search of the move in its window.  A
// cutoff at the node's own move teaches the killers, the history and the
// table; at a split point it stops the sibling blocks.  The node's own
// loop offers its remaining moves to an idle thread after each move.
template <bool kSplitPoint>
MoveLoopEnd searchMoves(SearchContext* ctx, NodeState& node, MoveLoop& loop);
