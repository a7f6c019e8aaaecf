// Principal-variation output for the UCI, WinBoard and console dialects.
#include "search/report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "frontend/search_state.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"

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

// The WinBoard score: centipawns, or 32768 minus the mate distance.
int winboardScore(int score) {
  if (score <= kMateBound && score >= -kMateBound) return score / 10;
  return score > 0 ? score - 32768 : score + 32768;
}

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
  const int32_t score = rootMoveScores[j];
  for (int k = j; k > 0; --k) {
    list[k] = list[k - 1];
    rootMoveScores[k] = rootMoveScores[k - 1];
  }
  list[0] = move;
  rootMoveScores[0] = score;
  return true;
}

// Lines are printed once the search has some weight behind them.
bool worthPrinting(SearchContext* ctx, int score) {
  return searchedNodes(ctx) >= searchSettings().pvOutputNodes || score > kMateBound || rootMoveCount(ctx) == 1 ||
         abortSearch.load(std::memory_order_relaxed) || iterationDepth > 6;
}

// The thinking line of the WinBoard or console dialect.
void printThinkingLine(SearchContext* ctx, int score, int winboardValue) {
  const int64_t nodes = searchedNodes(ctx);
  if (searchGame().xboardMode)
    protocolPrintf(" %-2d %-7d %-7" PRId64 " %-10" PRId64 " %s\n", iterationDepth, winboardValue,
                   elapsedMillis(searchGame().clockStart) / 10, nodes, pvText);
  else
    protocolPrintf("%02d/%02d %s %s %s\n", iterationDepth, ctx->seldepth,
                   clockText(elapsedMillis(searchGame().clockStart) / 100), scoreText(score), pvText);
}

}  // namespace

void printUciLine(SearchContext* ctx, int score, const char* boundWord, bool npsSinceClockStart) {
  const int64_t nodes = searchedNodes(ctx);
  const int64_t nps = nodesPerSecond(nodes, npsSinceClockStart ? searchGame().clockStart : searchGame().searchStart);
  char tb[32] = "";
  if (ctx->tbHits > 0) std::snprintf(tb, sizeof tb, "tbhits %d ", ctx->tbHits);
  protocolPrintf("info depth %d seldepth %d score %s%s time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " %spv %s\n",
                 iterationDepth, ctx->seldepth, scoreText(score), boundWord, elapsedMillis(searchGame().clockStart),
                 nodes, nps, tb, pvText);
}

void printFailLowLine(SearchContext* ctx, int score) {
  if (searchGame().pondering || searchedNodes(ctx) <= searchSettings().pvOutputNodes) return;
  score = shownBound(score);
  if (searchGame().uciMode.load(std::memory_order_relaxed)) {
    if (searchSettings().multiPv == 1) printUciLine(ctx, score, " upperbound", false);
  } else {
    printThinkingLine(ctx, score, winboardScore(score));
  }
}

void restoreSavedPv(SearchContext* ctx, int value) {
  failHighPending = 0;
  ctx->pvArray[2] = savedPv;
  savedPv.length = 0;
  savedPv.endKind = kPvEndLeaf;
  if (ctx->pvArray[2].length > 0) moveToFront(ctx, ctx->pvArray[2].moves[1]);
  copyText(pvText, sizeof pvText, savedPvText);
  if (searchedNodes(ctx) <= searchSettings().pvOutputNodes) return;
  value = shownBound(value);
  if (searchGame().uciMode.load(std::memory_order_relaxed)) {
    if (searchSettings().multiPv == 1) printUciLine(ctx, value, "", false);
  } else {
    printThinkingLine(ctx, value, winboardScore(value));
  }
}

void reportPv(SearchContext* ctx, int side, int score, int bound) {
  const bool uci = searchGame().uciMode.load(std::memory_order_relaxed);
  const bool multiPvMode = uci && searchSettings().multiPv > 1;
  const int rootSide = side ^ 1;
  const Move rootMove = ctx->currentMove[1];
  PvRecord& line = ctx->pvArray[2];

  pvReported = 1;
  failHighPending = 0;
  bestScore = score;
  savedPvText[0] = 0;
  rootResultReady = 1;
  if (abortSearch.load(std::memory_order_relaxed) && score == bound) return;

  if (!multiPvMode && moveToFront(ctx, rootMove)) {
    ++bestMoveChanges;
    if (iterationDepth > 5) easyMove = 0;
  }

  if (score < bound) {
    // A new exact best line: its text, extended from the table when the
    // line ends in an exact entry.
    unmakeMove(ctx, 1, rootMove, rootSide);
    pvText[0] = 0;
    int s = rootSide, number = searchGame().moveNumber;
    auto appendMove = [&](int ply, Move move) {
      if (uci) {
        appendText(pvText, sizeof pvText, " %-s", formatProtocolMove(move));
      } else {
        if (ply == 1) appendText(pvText, sizeof pvText, s == kWhite ? " %d." : " %d. ...", number);
        else if (s == kWhite) appendText(pvText, sizeof pvText, " %d.", number);
        appendText(pvText, sizeof pvText, " %-s", formatSanMove(ctx, move, ply, s));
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
        probeHash(ctx, ply, -2, s, &ignored, -kInfinity, kInfinity);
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
      if (multiPvReported < lines) ++multiPvReported;
      const int k = multiPvReported < 1 ? 1 : multiPvReported;
      if (k == 1) copyText(bestMoveText, sizeof bestMoveText, formatProtocolMove(rootMove));
      if (rootMovePosition >= 1 && rootMovePosition <= kMaxRootMoves) rootMoveScores[rootMovePosition - 1] = score;
      if (score > multiPvScores[k - 1]) multiPvScores[k - 1] = score;
      const int64_t nodes = searchedNodes(ctx);
      std::snprintf(multiPvLines[k - 1], sizeof multiPvLines[k - 1],
                    "depth %d seldepth %d score %s time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " pv %s",
                    iterationDepth, ctx->seldepth, scoreText(score), elapsedMillis(searchGame().clockStart), nodes,
                    nodesPerSecond(nodes, searchGame().searchStart), pvText);
      multiPvRecords[k - 1] = line;
      if (score == multiPvScores[k - 1]) {
        // Sort the lines by score (stable) and print them all.
        for (int i = 1; i < k; ++i) {
          for (int j = i; j > 0 && multiPvScores[j - 1] < multiPvScores[j]; --j) {
            std::swap(multiPvScores[j - 1], multiPvScores[j]);
            std::swap(multiPvLines[j - 1], multiPvLines[j]);
            std::swap(multiPvRecords[j - 1], multiPvRecords[j]);
          }
        }
        if (worthPrinting(ctx, score))
          for (int i = 0; i < k; ++i) protocolPrintf("info multipv %d %s\n", i + 1, multiPvLines[i]);
      }
    }

    copyText(lastPvText, sizeof lastPvText, pvText);
    lastPvScore = score;
    lastPvDepth = iterationDepth;

    if (worthPrinting(ctx, score)) {
      if (!uci) printThinkingLine(ctx, score, winboardScore(score));
      else if (searchSettings().multiPv == 1) printUciLine(ctx, score, "", false);
    }
    for (int ply = made; ply >= 2; --ply) unmakeMove(ctx, ply, line.moves[ply], (ply & 1) ? rootSide : side);
    if (made == 0) makeMove(ctx, 1, rootMove, rootSide);
    return;
  }

  // A fail high of the root move: announce it at once and keep the line
  // in force, which the search restores if the move is refuted.
  unmakeMove(ctx, 1, rootMove, rootSide);
  const char* san = formatSanMove(ctx, rootMove, 1, rootSide);
  copyText(lastPvText, sizeof lastPvText, san);
  lastPvScore = score;
  lastPvDepth = iterationDepth;
  copyText(savedPvText, sizeof savedPvText, pvText);
  const bool print = worthPrinting(ctx, score);
  const int shown = shownBound(score);
  if (!uci) {
    const bool white = rootSide == kWhite;
    std::snprintf(pvText, sizeof pvText, white ? " %d. %-s" : " %d. ... %-s", searchGame().moveNumber, san);
    if (print) {
      const int64_t nodes = searchedNodes(ctx);
      if (searchGame().xboardMode)
        protocolPrintf(white ? " %-2d %-7d %-7" PRId64 " %-10" PRId64 "  %d. %s\n"
                             : " %-2d %-7d %-7" PRId64 " %-10" PRId64 "  %d. ... %s\n",
                       iterationDepth, winboardScore(shown), elapsedMillis(searchGame().clockStart) / 10, nodes,
                       searchGame().moveNumber, san);
      else
        protocolPrintf(white ? "%02d/%02d %s %s  %d. %s\n" : "%02d/%02d %s %s  %d. ... %s\n", iterationDepth,
                       ctx->seldepth, clockText(elapsedMillis(searchGame().clockStart) / 100), scoreText(shown),
                       searchGame().moveNumber, san);
    }
  } else if (searchSettings().multiPv == 1) {
    if (replyText[0])
      std::snprintf(pvText, sizeof pvText, " %-s %-s", formatProtocolMove(rootMove), replyText);
    else
      std::snprintf(pvText, sizeof pvText, " %-s", formatProtocolMove(rootMove));
    if (print) {
      if (currmoveText[0]) protocolPrintf("%s\n", currmoveText);
      printUciLine(ctx, shown, " lowerbound", true);
    }
  }
  makeMove(ctx, 1, rootMove, rootSide);
  if (line.length >= 1 && line.moves[1] == rootMove) return;
  if (line.length > 0) {
    failHighPending = 1;
    savedPv = line;
  }
  line.endKind = kPvEndLeaf;
  line.length = 1;
  line.depth = iterationDepth;
  line.moves[1] = rootMove;
}
