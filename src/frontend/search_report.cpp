#include "frontend/search_report.h"

#include <cinttypes>
#include <cstdio>

#include "board/edition.h"
#include "board/movetext.h"
#include "board/scores.h"
#include "frontend/frontend.h"
#include "frontend/game_state.h"
#include "frontend/output.h"
#include "frontend/settings.h"
#include "frontend/texts.h"

int winboardScore(int score) {
  if (score <= kMateBound && score >= -kMateBound) return score / 10;
  return score > 0 ? score - kWinboardMate : score + kWinboardMate;
}

ProtocolReporter& protocolReporter() {
  static ProtocolReporter reporter;
  return reporter;
}

void ProtocolReporter::principalVariation(const PvReport& line) {
  if (game.uciMode.load(std::memory_order_relaxed)) {
    const char* boundWord = line.bound == PvBound::Lower   ? " lowerbound"
                            : line.bound == PvBound::Upper ? " upperbound"
                                                           : "";
    char tb[32] = "";
    if (line.tablebaseHits > 0) std::snprintf(tb, sizeof tb, "tbhits %d ", line.tablebaseHits);
    protocolPrintf("info depth %d seldepth %d score %s%s time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " %spv %s\n",
                   line.depth, line.seldepth, scoreText(line.score), boundWord, line.elapsedMillis, line.nodes,
                   line.nodesPerSecond, tb, line.moves);
  } else if (game.xboardMode) {
    protocolPrintf(" %-2d %-7d %-7" PRId64 " %-10" PRId64 " %s\n", line.depth, winboardScore(line.score),
                   line.elapsedMillis / 10, line.nodes, line.moves);
  } else {
    protocolPrintf("%02d/%02d %s %s %s\n", line.depth, line.seldepth, clockText(line.elapsedMillis / 100),
                   scoreText(line.score), line.moves);
  }
}

void ProtocolReporter::composeMultiPvLine(const PvReport& line, char* text, size_t size) {
  std::snprintf(text, size, "depth %d seldepth %d score %s time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " pv %s",
                line.depth, line.seldepth, scoreText(line.score), line.elapsedMillis, line.nodes,
                line.nodesPerSecond, line.moves);
}

void ProtocolReporter::multiPvLine(int index, const char* text) { protocolPrintf("info multipv %d %s\n", index, text); }

void ProtocolReporter::bookMoveLine(const PvReport& line) {
  protocolPrintf("info depth %d score 0 time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " pv %s\n", line.depth,
                 line.elapsedMillis, line.nodes, line.nodesPerSecond, line.moves);
}

void ProtocolReporter::iterationStarted(int depth, int seldepth) {
  protocolPrintf("info depth %d seldepth %d\n", depth, seldepth);
}

void ProtocolReporter::currentRootMove(Move move, int number) {
  protocolPrintf("info currmove %s currmovenumber %d\n", formatProtocolMove(move), number);
}

void ProtocolReporter::hashFull(int64_t permille, int64_t nodesPerSecond) {
  if (edition == Edition::Tolvane6)
    protocolPrintf("info hashfull %" PRId64 " nps %" PRId64 "\n", permille, nodesPerSecond);
  else if (isReferenceEdition())
    protocolPrintf("info hashfull %" PRId64 " \n", permille);
}

void ProtocolReporter::refutation(Move rootMove, Move reply) {
  char rootText[16];
  std::snprintf(rootText, sizeof rootText, "%s", formatProtocolMove(rootMove));
  protocolPrintf("info refutation %s %s\n", rootText, formatProtocolMove(reply));
}

void ProtocolReporter::fileNotice(const char* text) { engineMessage(text); }
