// The root line and its reports: the move order at the root, the line
// settled and extended from the table, exact lines, fail-high
// announcements, fail lows and the MultiPV list, handed to the installed
// reporter.
#include "search/report.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "board/board.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_margins.h"
#include "search/search_report.h"

namespace {

int64_t elapsedMillis(int64_t since) { return searchGame().clockMillis() - since; }

// Nodes per second from node count and milliseconds since a tick.
int64_t nodesPerSecond(int64_t nodes, int64_t since) { return nodes * 1000 / (elapsedMillis(since) + 1); }

// A bound at a window limit in the mate range (the limit itself, or a
// value beyond every mate) is no mate: it is shown as the largest score
// that is not one, which is still a true bound.
int shownBound(int score) {
  const int a = std::abs(score);
  if (a == kMateBound || a > mateIn(1)) return score > 0 ? kMateBound - 1 : 1 - kMateBound;
  return score;
}

// A new best root move goes to the front of the root list with its score.
bool moveToFront(SearchContext* ctx, Move move) {
  Move* list = rootMoves(ctx);
  const int n = rootMoveCount(ctx);
  int j = 0;
  while (j < n && list[j] != move) ++j;
  if (j == 0 || j == n) return false;
  const int32_t score = searchRecord.rootMoveScores[j];
  for (int k = j; k > 0; --k) {
    list[k] = list[k - 1];
    searchRecord.rootMoveScores[k] = searchRecord.rootMoveScores[k - 1];
  }
  list[0] = move;
  searchRecord.rootMoveScores[0] = score;
  return true;
}

// Lines are due once the search has some weight behind them.
bool worthPrinting(SearchContext* ctx, int score) {
  return searchedNodes(ctx) >= searchSettings().pvOutputNodes || score > kMateBound || rootMoveCount(ctx) == 1 ||
         searchRecord.abortSearch.load(std::memory_order_relaxed) || searchRecord.iterationDepth > 6;
}

// The numbers of the current line.  The rate is counted from the start of
// the search, or, for the fail-high announcement, from the start of the
// move's clock.
PvReport lineNumbers(SearchContext* ctx, int score, PvBound bound, bool npsSinceClockStart) {
  PvReport report;
  report.depth = searchRecord.iterationDepth;
  report.seldepth = ctx->seldepth;
  report.score = score;
  report.bound = bound;
  report.nodes = searchedNodes(ctx);
  report.nodesPerSecond =
      nodesPerSecond(report.nodes, npsSinceClockStart ? searchRecord.clockStart : searchRecord.searchStart);
  report.elapsedMillis = elapsedMillis(searchRecord.clockStart);
  report.tablebaseHits = ctx->tbHits;
  return report;
}

// Makes the moves of a line from the root (the root move not made) as far
// as each is legal where it stands; the number made.
int makeLegalPart(SearchContext* ctx, int rootSide, const PvRecord& line) {
  const int length = std::min(line.length, kPvSlots - 1);
  int made = 0;
  for (int side = rootSide; made < length && makeLegalMove(ctx, made + 1, side, line.moves[made + 1]); side ^= 1)
    ++made;
  return made;
}

// Takes back the first `made` moves of a line made from the root.
void takeBackLine(SearchContext* ctx, int rootSide, const PvRecord& line, int made) {
  for (int ply = made; ply >= 1; --ply) unmakeMove(ctx, ply, line.moves[ply], (ply & 1) ? rootSide : rootSide ^ 1);
}

bool inLine(const PvRecord& line, Move move) {
  for (int k = 1; k <= line.length; ++k)
    if (line.moves[k] == move) return true;
  return false;
}

// Settles the root line of a new best root move (the root move not made):
// it starts with that move and ends before the first move that is not
// legal where it stands (the quiescence search can score a pinned man's
// capture with check as a move when the man pinning it is pinned too, and
// so no reply takes the king); a line that holds whole and ends in an
// exact table entry goes on with the table's moves as long as they are
// legal and new to the line.
void settleRootLine(SearchContext* ctx, int rootSide, Move rootMove, PvRecord& line) {
  if (line.length < 1 || line.moves[1] != rootMove) {
    line.endKind = kPvEndLeaf;
    line.length = 1;
    line.moves[1] = rootMove;
  }
  int made = makeLegalPart(ctx, rootSide, line);
  if (made != line.length) {
    line.length = made;
    line.endKind = kPvEndLeaf;
  } else if (line.endKind == kPvEndHashExact) {
    int side = (made & 1) ? rootSide ^ 1 : rootSide;
    for (int ply = made + 1; ply < kPvSlots; ++ply, side ^= 1) {
      int ignored;
      probeHash(ctx, ply, kMoveOnlyDepth, side, &ignored, -kInfinity, kInfinity);
      const Move move = ctx->hashMove[ply];
      if (inLine(line, move) || !makeLegalMove(ctx, ply, side, move)) break;
      line.moves[ply] = move;
      line.length = made = ply;
    }
  }
  takeBackLine(ctx, rootSide, line, made);
}

// The lines a MultiPV list holds: MultiPV, as far as the list has room.
int multiPvListLength() { return std::min(searchRecord.request.multiPvLines, kMultiPvLines); }

// The place of a root move's line in the running iteration's list, or -1.
int multiPvPlace(Move rootMove) {
  for (int i = 0; i < searchRecord.multiPvReported; ++i)
    if (searchRecord.multiPvList[i].line.moves[1] == rootMove) return i;
  return -1;
}

// Shows the list whole, as interfaces keep it: the last line of each
// number.
void showMultiPvList() {
  const MultiPvLine* shown[kMultiPvLines];
  const int n = shownMultiPvLines(shown);
  for (int i = 0; i < n; ++i) searchReporter().multiPvLine(i + 1, shown[i]->numbers, shown[i]->line);
  searchRecord.multiPvShown = true;
}

// A new exact line of a root move for the MultiPV list: it replaces the
// move's earlier line of the iteration (a shallower search of the same
// move reports too) and takes its place by score; in a full list it
// pushes out the last line, or stays out when it is no better.  The whole
// list is shown, so every line number an interface holds is rewritten;
// the first time only once it holds its lines (MultiPV, or every root
// move), those of the iteration before standing in, or at once for a
// mate, which is not held back for the other moves.
void keepMultiPvLine(SearchContext* ctx, Move rootMove, int score, const PvRecord& line, bool due) {
  SearchRecord& r = searchRecord;
  if (r.rootMovePosition >= 1 && r.rootMovePosition <= kMaxRootMoves) r.rootMoveScores[r.rootMovePosition - 1] = score;
  MultiPvLine* list = r.multiPvList;
  const int lines = multiPvListLength();
  int count = r.multiPvReported;
  if (const int old = multiPvPlace(rootMove); old >= 0) {
    for (int i = old; i + 1 < count; ++i) list[i] = list[i + 1];
    --count;
  }
  int at = 0;
  while (at < count && list[at].numbers.score >= score) ++at;
  if (at >= lines) return;
  if (count == lines) --count;
  for (int i = count; i > at; --i) list[i] = list[i - 1];
  list[at].numbers = lineNumbers(ctx, score, PvBound::Exact, false);
  list[at].line = line;
  r.multiPvReported = count + 1;
  // The clock weighs the best line's score.
  r.bestScore = list[0].numbers.score;
  const MultiPvLine* shown[kMultiPvLines];
  const bool whole = shownMultiPvLines(shown) >= std::min(lines, rootMoveCount(ctx));
  if (r.multiPvShown || (due && (whole || score > kMateBound))) showMultiPvList();
}

// A new exact best line.
void reportExactLine(SearchContext* ctx, int rootSide, Move rootMove, int score) {
  PvRecord& line = ctx->pvArray[2];
  unmakeMove(ctx, 1, rootMove, rootSide);
  settleRootLine(ctx, rootSide, rootMove, line);
  const bool due = worthPrinting(ctx, score);
  searchReporter().bestLine(lineNumbers(ctx, score, PvBound::Exact, false), {ctx, rootSide}, line,
                            due && singleLine());
  if (!singleLine()) keepMultiPvLine(ctx, rootMove, score, line, due);
  makeMove(ctx, 1, rootMove, rootSide);
}

// A fail high of the root move: announce it at once and keep the line in
// force, which the search restores if the move is refuted.
void reportFailHigh(SearchContext* ctx, int rootSide, Move rootMove, int score) {
  PvRecord& line = ctx->pvArray[2];
  unmakeMove(ctx, 1, rootMove, rootSide);
  FailHighReport report;
  report.numbers = lineNumbers(ctx, shownBound(score), PvBound::Lower, true);
  report.score = score;
  report.rootMove = rootMove;
  report.reply = searchRecord.replyMove;
  report.singleLine = singleLine();
  report.shown = worthPrinting(ctx, score);
  if (report.shown && report.singleLine && searchRecord.currmoveNumber)
    searchReporter().currentRootMove(searchRecord.currmoveMove, searchRecord.currmoveNumber);
  searchReporter().rootFailHigh(report, {ctx, rootSide});
  makeMove(ctx, 1, rootMove, rootSide);
  if (line.length >= 1 && line.moves[1] == rootMove) return;
  if (line.length > 0) {
    searchRecord.failHighPending = 1;
    searchRecord.savedPv = line;
  }
  line.endKind = kPvEndLeaf;
  line.length = 1;
  line.depth = searchRecord.iterationDepth;
  line.moves[1] = rootMove;
}

}  // namespace

int shownMultiPvLines(const MultiPvLine* shown[kMultiPvLines]) {
  const SearchRecord& r = searchRecord;
  const int lines = multiPvListLength();
  int n = 0;
  for (int i = 0; i < r.multiPvReported && n < lines; ++i) shown[n++] = &r.multiPvList[i];
  for (int i = 0; i < r.previousMultiPvCount && n < lines; ++i)
    if (multiPvPlace(r.previousMultiPvList[i].line.moves[1]) < 0) shown[n++] = &r.previousMultiPvList[i];
  return n;
}

void startMultiPvIteration() {
  SearchRecord& r = searchRecord;
  const MultiPvLine* shown[kMultiPvLines];
  const int n = shownMultiPvLines(shown);
  // The shown lines may be those of the previous list itself.
  MultiPvLine kept[kMultiPvLines];
  for (int i = 0; i < n; ++i) kept[i] = *shown[i];
  std::copy(kept, kept + n, r.previousMultiPvList);
  r.previousMultiPvCount = n;
  r.multiPvReported = 0;
}

PvRecord legalLine(SearchContext* ctx, int rootSide, const PvRecord& line) {
  PvRecord legal = line;
  legal.length = makeLegalPart(ctx, rootSide, line);
  takeBackLine(ctx, rootSide, line, legal.length);
  if (legal.length != line.length) legal.endKind = kPvEndLeaf;
  return legal;
}

void reportFailLow(SearchContext* ctx, int score) {
  if (searchPonders() || searchedNodes(ctx) <= searchSettings().pvOutputNodes || !singleLine()) return;
  const int rootSide = searchRecord.request.side;
  searchReporter().failLow(lineNumbers(ctx, shownBound(score), PvBound::Upper, false), {ctx, rootSide},
                           legalLine(ctx, rootSide, ctx->pvArray[2]));
}

void restoreSavedPv(SearchContext* ctx, int value) {
  searchRecord.failHighPending = 0;
  ctx->pvArray[2] = searchRecord.savedPv;
  searchRecord.savedPv.length = 0;
  searchRecord.savedPv.endKind = kPvEndLeaf;
  if (ctx->pvArray[2].length > 0) moveToFront(ctx, ctx->pvArray[2].moves[1]);
  const bool shown = searchedNodes(ctx) > searchSettings().pvOutputNodes && singleLine();
  const int rootSide = searchRecord.request.side;
  searchReporter().failHighRefuted(lineNumbers(ctx, shownBound(value), PvBound::Exact, false), {ctx, rootSide},
                                   legalLine(ctx, rootSide, ctx->pvArray[2]), shown);
}

void reportPv(SearchContext* ctx, int side, int score, int bound) {
  const int rootSide = side ^ 1;
  const Move rootMove = ctx->currentMove[1];
  searchRecord.pvReported = 1;
  searchRecord.failHighPending = 0;
  if (singleLine()) searchRecord.bestScore = score;
  searchRecord.rootResultReady = 1;
  if (searchRecord.abortSearch.load(std::memory_order_relaxed) && score == bound) return;
  if (singleLine() && moveToFront(ctx, rootMove)) {
    ++searchRecord.bestMoveChanges;
    if (searchRecord.iterationDepth > kEasyMoveSettledDepth) searchRecord.easyMove = 0;
  }
  if (score < bound)
    reportExactLine(ctx, rootSide, rootMove, score);
  else
    reportFailHigh(ctx, rootSide, rootMove, score);
}
