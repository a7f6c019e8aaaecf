// The margins of the search: the material, depth and ply limits at which
// its rules switch, each with the reason for its value.  Material is in
// the engine's units (a pawn 1000), piece units count a minor piece 3, a
// rook 5 and a queen 9, and "men" are a side's men besides its pawns, the
// king included.
#pragma once

// The men counts the rules below name.
constexpr int kKingAndOnePiece = 2;
constexpr int kKingAndTwoPieces = 3;

// ------------------------------------------------------------ draws

// Without pawns, a side below this many piece units (a minor piece at
// most) cannot force mate: from ply 3 on such a position is a draw.
constexpr int kBareMaterialUnits = 5;

// ------------------------------------------------------------ null move

// A side with one or two pieces is often in zugzwang, where passing would
// be its best move and a null move's verdict is false.  Near the leaves the
// error is cheap and the saving large; deep down it would settle a whole
// subtree wrongly, so from these depths such a side gets no null move.
constexpr int kNullMoveOnePieceUnits = 5;    // a lone minor piece or rook
constexpr int kNullMoveOnePieceDepth = 11;
constexpr int kNullMoveTwoPiecesMinUnits = 6;  // two minors ...
constexpr int kNullMoveTwoPiecesMaxUnits = 8;  // ... to a rook and a minor
constexpr int kNullMoveTwoPiecesDepth = 16;
constexpr int kNullMoveLoneQueenUnits = 9;  // a queen and nothing else
constexpr int kNullMoveLoneQueenDepth = 11;

// The null move's reduction: the larger one saves more where enough depth
// is left for the reduced search to see a threat; with the king and two
// pieces or fewer (zugzwang nearer) it waits two plies longer.
constexpr int kNullReduction = 2;
constexpr int kNullDeepReduction = 3;
constexpr int kNullDeepReductionDepth = 7;
constexpr int kNullDeepReductionDepthFewMen = 9;

// ------------------------------------------------------------ tables

// A probe reads a table file.  It is made from this ply on, so that the
// line shown and played keeps its searched moves (the move, the reply to
// ponder on, one more); at this ply in any position, deeper only right
// after the capture or promotion that entered the tables.
constexpr int kTablebaseFirstPly = 4;
// Beyond a rook's worth of imbalance (a minor's with no queens on the
// board) the side ahead wins without the tables' help, so the read does
// not pay; a queen against pawns alone is still probed, since whether the
// pawns hold is what the tables know.
constexpr int kTablebaseMaterialLimit = 5500;
constexpr int kTablebaseMaterialLimitWithoutQueens = 3500;
// The read pays for itself with more than this depth left below the node,
// or near enough the root (this many plies short of the iteration depth).
constexpr int kTablebaseMinDepth = 4;
constexpr int kTablebasePliesShortOfIteration = 2;

// ------------------------------------------------------------ extensions

// An extended line may reach twice the iteration depth plus this many
// plies: forcing lines are followed, and the tree stays finite.
constexpr int kExtensionBudgetPlies = 5;
// Beyond nine pawns of material balance the game is decided: a check is
// then extended only within twice the iteration depth, and the quiescence
// search tries no quiet checks.
constexpr int kCheckMaterialLimit = 8999;

// ------------------------------------------------------------ reductions

// The reduced pre-search of a later move: two plies shallower with a null
// window, from this depth on (shallower, the full search costs as little).
constexpr int kPreSearchReduction = 2;
constexpr int kPreSearchMinDepth = 3;
// With few pieces a quiet move's worth shows late, so deep nodes search
// every move fully: with the king and two pieces the pre-search is made
// below the first depth only, with the king and one piece below the
// second; with more men at any depth, with the king alone never.
constexpr int kPreSearchTwoPiecesDepth = 12;
constexpr int kPreSearchOnePieceDepth = 10;

// Internal iterative deepening: a search this much shallower finds the
// move to try first, from this depth on (shallower, ordering costs more
// than it saves).
constexpr int kIidReduction = 2;
constexpr int kIidMinDepth = 3;

// ------------------------------------------------------------ quiescence

// Quiescence plies deeper than this behave like it (captures only), so the
// transposition table sees quiescence depths 0 to -3 only.
constexpr int kQuiesceMaxDepth = 4;
// Quiet checks are tried in the first quiescence plies only, where they
// find mates and forks; deeper they would swell the tree.
constexpr int kQuiesceCheckDepth = 2;
// ... and only from this iteration on, for a side with more than the king
// and one piece, or with a queen in a search that began with this many
// piece units on its side: enough to follow a check up.
constexpr int kQuiesceChecksFromIteration = 4;
constexpr int kQuiesceChecksQueenRootUnits = 14;
// The reply to a check that had a single answer does not count as a
// quiescence ply (the check keeps its follow-up), within twice the
// iteration depth plus this many plies.
constexpr int kQuiesceSingleReplyPlies = 2;

// The positional margins the lazy stand pat assumes at the start of a
// search, before evaluate has raised them to the largest positional
// scores it has seen: three pawns.
constexpr int kInitialPositionalMargin = 3000;

// ------------------------------------------------------------ ordering

// At most this many quiet moves come in the order of their history values
// (one scan of the list each) before the rest in list order: beyond them
// the values are small and scattered, and a scan costs more than it gains.
constexpr int kHistoryOrderedMoves = 4;

// ------------------------------------------------------------ root

// Root ordering: an underpromotion is rarely best, so it goes after the
// queen promotion; a check that captures nothing holds a threat that the
// static score does not show, so in the first ordering it ranks high
// enough to count as the easy move's rival.
constexpr int kUnderpromotionPenalty = 500;
constexpr int kQuietCheckBonus = 2000;
// The root moves are ordered by the nodes their subtrees took from the
// iteration after this one (the first ones are too small to tell), under
// MultiPV by score from the second.
constexpr int kNodeOrderAfterDepth = 3;
constexpr int kMultiPvOrderAfterDepth = 1;

// The aspiration window: the step about the last value, a third of a
// pawn and a multiple of the evaluation's 32; the start window of a search
// and each next iteration add to it how far the value moves.
constexpr int kAspirationStep = 320;
// The window is widened upward at most this many times per iteration
// (doubling the step each time), then opened fully.
constexpr int kFailHighWidenings = 5;
// After a fail low of the first move it is widened downward at most this
// many times; the next fail low goes on with the other moves.
constexpr int kFailLowWidenings = 2;
// A fail low below twenty pawns down leaves only the question whether the
// side is mated: the window becomes the band from the mate bound to a
// little above the lowered alpha.
constexpr int kFailLowLostAlpha = -20000;
constexpr int kFailLowLostBand = 300;

// ------------------------------------------------------------ stops

// The clock is asked after each iteration past this one (the first ones
// take too little time to judge), and the polling's soft stops wait for
// them too: only the hard limit or a trusted mate ends them, so a move
// has their line while the clock holds time for it.
constexpr int kUntimedIterations = 4;
// With a single legal move the search stops after the first iteration past
// this one: it has a score and an expected reply, and more depth changes
// nothing.
constexpr int kSingleMoveDepth = 5;
// A new best move or a fail low in an iteration past this one cancels the
// easy move; earlier such changes are the noise of shallow searches.
constexpr int kEasyMoveSettledDepth = 5;
