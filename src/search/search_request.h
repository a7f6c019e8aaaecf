// The search's interface: what a caller asks for (SearchRequest: the side
// to move, the mode, the limits and the moves to search first) and what it
// gets back (SearchResult: the move, the expected reply, the score, the
// depth, whether the book gave the move, the line, the nodes searched).
// While a search runs the caller's input poll may stop it, turn a ponder
// search into the engine's own, or change its limits (search/search.h).
#pragma once

#include <cstdint>

#include "board/context.h"

// How a search runs.
enum class SearchMode {
  kThink,    // the engine's own move: the clock ends it
  kPonder,   // on the expected reply while the opponent thinks: no clock;
             // a ponder hit turns it into kThink
  kAnalyze,  // analysis: as pondering, and the book's moves are shown
};

// What a move counts in the clock's reserve until a cost is measured
// (10 to 30 ms is common behind an adapter), and a move's least cost
// where the engine has only its own part measured or the control is near.
constexpr int64_t kUnmeasuredMoveCostMicros = 10000;

// Where a search must end.  The clock fields are the game's as the front
// end keeps them; the time control shares them out.
struct SearchLimits {
  int depth = 0;                // the deepest iteration (0: none)
  int64_t moveTimeMillis = 0;   // a fixed time for the move (0: none)
  int64_t clockMillis = 1800000;  // left on the engine's clock
  int64_t incrementMillis = 0;
  // What the clock's reserve counts for each move to come: what a move made
  // at once costs on the interface's clock, the engine's own time and the
  // interface's beyond it, as the front end has measured it, with room for
  // its spread (microseconds; below zero: nothing measured, 10 ms).
  int64_t moveCostMicros = -1;
  int movesToGo = 60;
  // The running time-control period lasts the rest of the game, and so
  // does the first one (the early stop below the increment looks at that).
  bool suddenDeath = false;
  bool firstPeriodSuddenDeath = false;
  // The game's clocks run (from the first move or "go" of a game): before
  // that the clock never stops a search, and only a fixed time for the
  // move does.
  bool clockRunning = false;
};

struct SearchRequest {
  int side = kWhite;  // the side to move at the root (ply 1 of the context)
  SearchMode mode = SearchMode::kThink;
  // UCI "go infinite": the move is given only after a stop.
  bool untilStopped = false;
  // The search follows a ponder hit (the expected reply was played): the
  // first root move gets less grace from the clock.
  bool ponderHit = false;
  SearchLimits limits;
  // The moves to search first: the previous search's line shifted to
  // start at this position (length 0: none).  Its first move is ordered
  // first, its moves seed the tables, and its depth less one is the
  // first iteration.
  PvRecord startLine{};
  // The book is asked (near the game's last book move: a game that has
  // left the book rarely comes back to it).
  bool askBook = false;
  // The score of the last search the clock or a stop ended: the first
  // window is centred on it, and the clock weighs the score's change
  // since the last move against lastMoveScore (kBookMoveScore after a new
  // game).
  int previousScore = 0;
  int lastMoveScore = 0;

  // ---------------------------------------------------------- the dialect's rules
  // Lines searched and reported at once: the MultiPV list (1: one line at
  // a time).
  int multiPvLines = 1;
  // Kept off both times of the allocation for the interface's own delay
  // in reading and writing.
  int guiDelayMillis = 0;
  // A ponder search, or one until stopped, that ends by itself holds its
  // move until a stop or a ponder hit, executing the lines that come.
  bool holdMoveUntilReleased = false;
  // The depth limit does not end a ponder search: it waits there.
  bool waitAtDepthLimitWhilePondering = false;
  // While pondering, input is read only once a line has been shown; from
  // then on also at the start of each iteration.
  bool readPonderInputAfterFirstLine = false;
  // The context's "Use TB" switch applies (otherwise the tables are
  // always probed).
  bool useTablebaseSwitch = false;
  // The reply that refutes each root move is reported.
  bool reportRefutations = false;
  // A ponder hit allocates the time again from the limits then in force:
  // the clock the interface reported while the engine pondered (WinBoard
  // "time") times the move, as if the search had started with it.  (UCI's
  // "go ponder" gives the clock that the hit finds.)
  bool allocateTimeAtPonderHit = false;
};

struct SearchResult {
  // From the side's view: matedIn(0) when mated, the draw score when
  // stalemated, kBookMoveScore for a book move.
  int score = 0;
  Move bestMove = 0;    // 0: no legal move
  Move ponderMove = 0;  // the line's second move, the expected reply (0: none)
  int depth = 0;        // the last iteration (0: no search ran)
  bool fromBook = false;
  // The clock ended the search, or a request to move now did.
  bool clockStopped = false;
  PvRecord line{};  // the root line: moves[1] is bestMove
  // The full-width and quiescence nodes searched, as the reports count
  // them (the helper thread's included).
  int64_t nodes = 0;
  // Clock ticks in milliseconds: the move's clock started (at the start,
  // or at a ponder hit), the search started, it ended.
  int64_t clockStartMillis = 0;
  int64_t searchStartMillis = 0;
  int64_t endMillis = 0;
  // The target time of the time allocation, in milliseconds.
  int32_t targetMillis = 1;
  // What a move made at once takes the engine, as this search found it:
  // its start to its first time check with a result, run as the engine's
  // own from its start (microseconds, read to the millisecond and one at
  // least; -1: no such check).
  int64_t shortestMoveMicros = -1;
  // The main thread's share of the processor while the search ran, in
  // thousandths (-1: too short a search to tell): below 1000 the core is
  // shared with another process.
  int32_t processorShare = -1;
};

// How a caller stops a running search.
enum class StopRequest {
  kStop,     // UCI "stop": the move now; a ponder hit is forgotten
  kMoveNow,  // "?": the move now, as if the clock had ended the search
  kAbort,    // the search is of no more use (a new game, another move)
};

// How far a running search has come (status lines).
struct SearchProgress {
  int depth = 0;
  int rootMovesSearched = 0;  // the root moves taken in this iteration
  int rootMoveCount = 0;
  Move currentMove = 0;
  int64_t nodes = 0;
  int64_t startMillis = 0;
};
