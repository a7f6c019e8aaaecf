// The root line: its text in the active dialect, the move order at the
// root, and the reports of exact lines, fail highs, fail lows and MultiPV
// lines.
#include "search/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/movetext.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_margins.h"
#include "search/search_report.h"

namespace {

// Appends formatted text to a bounded buffer (the text is cut when full).
void appendText(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void appendText(char* buffer, size_t size, const char* format, ...) {
  size_t used = std::strlen(buffer);
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
}

void copyText(char* to, size_t size, const char* from) { std::snprintf(to, size, "%s", from); }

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

// Lines are printed once the search has some weight behind them.
bool worthPrinting(SearchContext* ctx, int score) {
  return searchedNodes(ctx) >= searchSettings().pvOutputNodes || score > kMateBound || rootMoveCount(ctx) == 1 ||
         searchRecord.abortSearch.load(std::memory_order_relaxed) || searchRecord.iterationDepth > 6;
}

// The current line with its score, clock and nodes, as the reporter is
// handed it.  The rate is counted from the start of the search, or, for
// the fail-high announcement, from the start of the clock.
PvReport lineReport(SearchContext* ctx, int score, PvBound bound, bool npsSinceClockStart) {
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
  report.moves = searchRecord.pvText;
  return report;
}

}  // namespace

char* rootLineText() { return searchRecord.pvText; }

ReportedLine lastReportedLine() {
  return {searchRecord.lastPvText, searchRecord.lastPvScore, searchRecord.lastPvDepth};
}

void blankLastReportedLine() { copyText(searchRecord.lastPvText, sizeof searchRecord.lastPvText, " "); }

void reportFailLow(SearchContext* ctx, int score) {
  if (searchPonders() || searchedNodes(ctx) <= searchSettings().pvOutputNodes) return;
  score = shownBound(score);
  if (!searchGame().uciMode.load(std::memory_order_relaxed) || searchSettings().multiPv == 1)
    searchReporter().principalVariation(lineReport(ctx, score, PvBound::Upper, false));
}

void restoreSavedPv(SearchContext* ctx, int value) {
  searchRecord.failHighPending = 0;
  ctx->pvArray[2] = searchRecord.savedPv;
  searchRecord.savedPv.length = 0;
  searchRecord.savedPv.endKind = kPvEndLeaf;
  if (ctx->pvArray[2].length > 0) moveToFront(ctx, ctx->pvArray[2].moves[1]);
  copyText(searchRecord.pvText, sizeof searchRecord.pvText, searchRecord.savedPvText);
  if (searchedNodes(ctx) <= searchSettings().pvOutputNodes) return;
  value = shownBound(value);
  if (!searchGame().uciMode.load(std::memory_order_relaxed) || searchSettings().multiPv == 1)
    searchReporter().principalVariation(lineReport(ctx, value, PvBound::Exact, false));
}

void reportPv(SearchContext* ctx, int side, int score, int bound) {
  const bool uci = searchGame().uciMode.load(std::memory_order_relaxed);
  const bool multiPvMode = uci && searchSettings().multiPv > 1;
  const int rootSide = side ^ 1;
  const Move rootMove = ctx->currentMove[1];
  PvRecord& line = ctx->pvArray[2];

  searchRecord.pvReported = 1;
  searchRecord.failHighPending = 0;
  searchRecord.bestScore = score;
  searchRecord.savedPvText[0] = 0;
  searchRecord.rootResultReady = 1;
  if (searchRecord.abortSearch.load(std::memory_order_relaxed) && score == bound) return;

  if (!multiPvMode && moveToFront(ctx, rootMove)) {
    ++searchRecord.bestMoveChanges;
    if (searchRecord.iterationDepth > kEasyMoveSettledDepth) searchRecord.easyMove = 0;
  }

  if (score < bound) {
    // A new exact best line: its text, extended from the table when the
    // line ends in an exact entry.
    unmakeMove(ctx, 1, rootMove, rootSide);
    searchRecord.pvText[0] = 0;
    int s = rootSide, number = searchGame().moveNumber;
    auto appendMove = [&](int ply, Move move) {
      if (uci) {
        appendText(searchRecord.pvText, sizeof searchRecord.pvText, " %-s", formatProtocolMove(move));
      } else {
        if (ply == 1)
          appendText(searchRecord.pvText, sizeof searchRecord.pvText, s == kWhite ? " %d." : " %d. ...", number);
        else if (s == kWhite) appendText(searchRecord.pvText, sizeof searchRecord.pvText, " %d.", number);
        appendText(searchRecord.pvText, sizeof searchRecord.pvText, " %-s", formatSanMove(ctx, move, ply, s));
      }
      makeMove(ctx, ply, move, s);
      if (s == kBlack) ++number;
      s ^= 1;
    };
    if (line.length >= kPvSlots) line.length = kPvSlots - 1;
    if (line.length < 1 || line.moves[1] != rootMove) {
      line.endKind = kPvEndLeaf;
      line.length = 1;
      line.moves[1] = rootMove;
    }
    int made = 0;
    for (int ply = 1; ply <= line.length; ++ply) {
      Move move = line.moves[ply];
      if (!isPseudoLegal(ctx, ply, s, move)) {
        line.length = ply - 1;
        break;
      }
      appendMove(ply, move);
      made = ply;
    }
    if (line.endKind == kPvEndHashExact && made == line.length) {
      for (int ply = line.length + 1; ply < kPvSlots; ++ply) {
        int ignored;
        probeHash(ctx, ply, kMoveOnlyDepth, s, &ignored, -kInfinity, kInfinity);
        Move move = ctx->hashMove[ply];
        if (!move || !isPseudoLegal(ctx, ply, s, move)) break;
        bool repeated = false;
        for (int k = 1; k <= line.length; ++k) repeated |= line.moves[k] == move;
        if (repeated) break;
        // A torn or colliding entry can hold a move that leaves the king
        // attacked; the line ends before it.
        makeMove(ctx, ply, move, s);
        bool illegal = kingAttacked(ctx, s);
        unmakeMove(ctx, ply, move, s);
        if (illegal) break;
        line.moves[ply] = move;
        line.length = ply;
        appendMove(ply, move);
        made = ply;
      }
    }

    if (multiPvMode) {
      const int lines = searchSettings().multiPv < kMultiPvLines ? searchSettings().multiPv : kMultiPvLines;
      if (searchRecord.multiPvReported < lines) ++searchRecord.multiPvReported;
      const int k = searchRecord.multiPvReported < 1 ? 1 : searchRecord.multiPvReported;
      if (k == 1) copyText(searchRecord.bestMoveText, sizeof searchRecord.bestMoveText, formatProtocolMove(rootMove));
      if (searchRecord.rootMovePosition >= 1 && searchRecord.rootMovePosition <= kMaxRootMoves)
        searchRecord.rootMoveScores[searchRecord.rootMovePosition - 1] = score;
      if (score > searchRecord.multiPvScores[k - 1]) searchRecord.multiPvScores[k - 1] = score;
      const PvReport report = lineReport(ctx, score, PvBound::Exact, false);
      searchReporter().composeMultiPvLine(report, searchRecord.multiPvLines[k - 1],
                                          sizeof searchRecord.multiPvLines[k - 1]);
      searchRecord.multiPvRecords[k - 1] = line;
      if (score == searchRecord.multiPvScores[k - 1]) {
        // Sort the lines by score (stable) and print them all.
        for (int i = 1; i < k; ++i) {
          for (int j = i; j > 0 && searchRecord.multiPvScores[j - 1] < searchRecord.multiPvScores[j]; --j) {
            std::swap(searchRecord.multiPvScores[j - 1], searchRecord.multiPvScores[j]);
            std::swap(searchRecord.multiPvLines[j - 1], searchRecord.multiPvLines[j]);
            std::swap(searchRecord.multiPvRecords[j - 1], searchRecord.multiPvRecords[j]);
          }
        }
        if (worthPrinting(ctx, score))
          for (int i = 0; i < k; ++i) searchReporter().multiPvLine(i + 1, searchRecord.multiPvLines[i]);
      }
    }

    copyText(searchRecord.lastPvText, sizeof searchRecord.lastPvText, searchRecord.pvText);
    searchRecord.lastPvScore = score;
    searchRecord.lastPvDepth = searchRecord.iterationDepth;

    if (worthPrinting(ctx, score) && (!uci || searchSettings().multiPv == 1))
      searchReporter().principalVariation(lineReport(ctx, score, PvBound::Exact, false));
    for (int ply = made; ply >= 2; --ply) unmakeMove(ctx, ply, line.moves[ply], (ply & 1) ? rootSide : side);
    if (made == 0) makeMove(ctx, 1, rootMove, rootSide);
    return;
  }

  // A fail high of the root move: announce it at once and keep the line
  // in force, which the search restores if the move is refuted.
  unmakeMove(ctx, 1, rootMove, rootSide);
  const char* san = formatSanMove(ctx, rootMove, 1, rootSide);
  copyText(searchRecord.lastPvText, sizeof searchRecord.lastPvText, san);
  searchRecord.lastPvScore = score;
  searchRecord.lastPvDepth = searchRecord.iterationDepth;
  copyText(searchRecord.savedPvText, sizeof searchRecord.savedPvText, searchRecord.pvText);
  const bool print = worthPrinting(ctx, score);
  const int shown = shownBound(score);
  if (!uci) {
    const bool white = rootSide == kWhite;
    std::snprintf(searchRecord.pvText, sizeof searchRecord.pvText, white ? " %d. %-s" : " %d. ... %-s",
                  searchGame().moveNumber, san);
    if (print) searchReporter().principalVariation(lineReport(ctx, shown, PvBound::Lower, false));
  } else if (searchSettings().multiPv == 1) {
    if (searchRecord.replyText[0])
      std::snprintf(searchRecord.pvText, sizeof searchRecord.pvText, " %-s %-s", formatProtocolMove(rootMove),
                    searchRecord.replyText);
    else
      std::snprintf(searchRecord.pvText, sizeof searchRecord.pvText, " %-s", formatProtocolMove(rootMove));
    if (print) {
      if (searchRecord.currmoveNumber)
        searchReporter().currentRootMove(searchRecord.currmoveMove, searchRecord.currmoveNumber);
      searchReporter().principalVariation(lineReport(ctx, shown, PvBound::Lower, true));
    }
  }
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
