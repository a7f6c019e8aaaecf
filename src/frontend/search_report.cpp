/*
 * Writes the search's reports as text, in UCI form when game.uciMode is set, else as WinBoard
 * columns when game.xboardMode is set, else as console columns. Reports about a root line first
 * put its moves into lineText_, and printLine then joins that text to the numbers, so the text
 * must be set before the call. lastLine_ is kept apart: bestLine, rootFailHigh and blankLastLine
 * change it, whether or not a line is shown. The other reports write their line directly and leave
 * both texts alone.
 */
#include "frontend/search_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "board/scores.h"
#include "frontend/frontend.h"
#include "frontend/game_state.h"
#include "frontend/output.h"
#include "frontend/settings.h"
#include "frontend/texts.h"

// Scores up to and including kMateBound on either side are divided by 10 and cut toward zero, so
// -31 becomes -3. Beyond the bound, kWinboardMate is subtracted from a positive score and added to
// a negative one, which treats the two sides as mirror images.
int winboardScore(int score) {
  if (score <= kMateBound && score >= -kMateBound) return score / 10;
  return score > 0 ? score - kWinboardMate : score + kWinboardMate;
}

ProtocolReporter& protocolReporter() {
  static ProtocolReporter reporter;
  return reporter;
}

namespace {

// Relaxed order is enough because only the flag's own value is used; no other data is published
// through it.
bool uci() { return game.uciMode.load(std::memory_order_relaxed) != 0; }

// The number of the move that the line's first move is.  A search for
// the side to move starts at the game's move; one while pondering starts
// after the expected reply, and after Black's reply White plays the next
// move.
int rootMoveNumber(const LineRoot& root) {
  // With Black to move at move 12 and a ponder search rooted at White's reply, the line starts at
  // 13; in the other cases it starts at game.moveNumber.
  return game.moveNumber + (root.side == kWhite && boardState.sideToMove == kBlack ? 1 : 0);
}

// The moves of a line as the dialect writes them, each after a blank: UCI
// coordinate moves; otherwise SAN numbered from the game's move number
// ("12. e4 e5 13. Nf3", "12. ... e5 13. Nf3"), made on the context to be
// written and taken back.
std::string movesText(const LineRoot& root, const PvRecord& line) {
  std::string text;
  if (uci()) {
    for (int ply = 1; ply <= line.length; ++ply) text += std::string(" ") + formatProtocolMove(line.moves[ply]);
    return text;
  }
  SearchContext* ctx = root.ctx;
  int side = root.side, number = rootMoveNumber(root), made = 0;
  for (int ply = 1; ply <= line.length; ++ply) {
    const Move move = line.moves[ply];
    // Only the first move needs a number when Black plays it: from move 12 this gives " 12. ...
    // e5", then number rises to 13 and White's move adds " 13. Nf3".
    if (ply == 1)
      text += formattedText(side == kWhite ? " %d." : " %d. ...", number);
    else if (side == kWhite)
      text += formattedText(" %d.", number);
    // SAN depends on the position before the move, so the text is taken before makeMove changes
    // the board.
    text += std::string(" ") + formatSanMove(ctx, move, ply, side);
    makeMove(ctx, ply, move, side);
    made = ply;
    if (side == kBlack) ++number;
    side ^= 1;
  }
  // The moves are taken back last first, and side is flipped before each call because the loop
  // above left it at the side after the last move. The search's position is then as it was on
  // entry.
  for (int ply = made; ply >= 1; --ply) {
    side ^= 1;
    unmakeMove(ctx, ply, line.moves[ply], side);
  }
  return text;
}

}  // namespace

void ProtocolReporter::printLine(const PvReport& line) const {
  const char* moves = lineText_.c_str();
  if (uci()) {
    const char* boundWord = line.bound == PvBound::Lower   ? " lowerbound"
                            : line.bound == PvBound::Upper ? " upperbound"
                                                           : "";
    // Carries its own trailing blank, so the field vanishes without a gap when there are no hits.
    char tb[32] = "";
    if (line.tablebaseHits > 0) std::snprintf(tb, sizeof tb, "tbhits %d ", line.tablebaseHits);
    protocolPrintf("info depth %d seldepth %d score %s%s time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " %spv %s\n",
                   line.depth, line.seldepth, scoreText(line.score), boundWord, line.elapsedMillis, line.nodes,
                   line.nodesPerSecond, tb, moves);
  } else if (game.xboardMode) {
    // Time is in hundredths of a second here and in tenths for the console's clockText: 12340 ms
    // gives 1234 and 123.
    protocolPrintf(" %-2d %-7d %-7" PRId64 " %-10" PRId64 " %s\n", line.depth, winboardScore(line.score),
                   line.elapsedMillis / 10, line.nodes, moves);
  } else {
    protocolPrintf("%02d/%02d %s %s %s\n", line.depth, line.seldepth, clockText(line.elapsedMillis / 100),
                   scoreText(line.score), moves);
  }
}

// The line is recorded even when it is not shown, so lineText and lastLine stay current during a
// silent search.
void ProtocolReporter::bestLine(const PvReport& numbers, const LineRoot& root, const PvRecord& line, bool shown) {
  lineText_ = movesText(root, line);
  lastLine_ = {lineText_, numbers.score, numbers.depth};
  if (shown) printLine(numbers);
}

// lastLine_ gets the bare SAN move without a number. In UCI with singleLine unset, nothing is
// printed and lineText_ keeps the earlier line.
void ProtocolReporter::rootFailHigh(const FailHighReport& report, const LineRoot& root) {
  const std::string san = formatSanMove(root.ctx, report.rootMove, 1, root.side);
  lastLine_ = {san, report.score, report.numbers.depth};
  if (!uci()) {
    // The move with its number: the line after it is not known yet.
    lineText_ = formattedText(root.side == kWhite ? " %d. " : " %d. ... ", rootMoveNumber(root)) + san;
    if (report.shown) printLine(report.numbers);
  } else if (report.singleLine) {
    // The move and the first reply searched to it.
    lineText_ = std::string(" ") + formatProtocolMove(report.rootMove);
    // A reply of 0 means that none is known, and the line then ends after the root move.
    if (report.reply) lineText_ += std::string("  ") + formatProtocolMove(report.reply);
    if (report.shown) printLine(report.numbers);
  }
}

// Replaces the text of the failed-high move with the full line, but lastLine_ keeps what was last
// recorded there.
void ProtocolReporter::failHighRefuted(const PvReport& numbers, const LineRoot& root, const PvRecord& line,
                                       bool shown) {
  lineText_ = movesText(root, line);
  if (shown) printLine(numbers);
}

// Only the text changes; the score and depth of the last line stay.
void ProtocolReporter::blankLastLine() { lastLine_.text.assign(1, ' '); }

void ProtocolReporter::failLow(const PvReport& numbers, const LineRoot& root, const PvRecord& line) {
  lineText_ = movesText(root, line);
  printLine(numbers);
}

// Builds its moves in a local string, always as coordinate moves, so the current root line is not
// replaced by one of the alternatives.
void ProtocolReporter::multiPvLine(int index, const PvReport& line, const PvRecord& moves) {
  std::string text;
  for (int ply = 1; ply <= moves.length; ++ply) text += std::string(" ") + formatProtocolMove(moves.moves[ply]);
  protocolPrintf("info multipv %d depth %d seldepth %d score %s time %" PRId64 " nodes %" PRId64 " nps %" PRId64
                 " pv %s\n",
                 index, line.depth, line.seldepth, scoreText(line.score), line.elapsedMillis, line.nodes,
                 line.nodesPerSecond, text.c_str());
}

// The score is written as a fixed 0, and line.score is not used.
void ProtocolReporter::bookMoveLine(const PvReport& line, Move move) {
  if (!uci()) return;
  protocolPrintf("info depth %d score 0 time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " pv %s\n", line.depth,
                 line.elapsedMillis, line.nodes, line.nodesPerSecond, formatProtocolMove(move));
}

void ProtocolReporter::iterationStarted(int depth, int seldepth) {
  if (uci()) protocolPrintf("info depth %d seldepth %d\n", depth, seldepth);
}

void ProtocolReporter::currentRootMove(Move move, int number) {
  if (uci()) protocolPrintf("info currmove %s currmovenumber %d\n", formatProtocolMove(move), number);
}

// Tolvane6 adds the speed, the reference editions write the fill alone, and any other edition
// writes nothing.
void ProtocolReporter::hashFull(int64_t permille, int64_t nodesPerSecond) {
  if (!uci()) return;
  if (edition == Edition::Tolvane6)
    protocolPrintf("info hashfull %" PRId64 " nps %" PRId64 "\n", permille, nodesPerSecond);
  else if (isReferenceEdition())
    protocolPrintf("info hashfull %" PRId64 " \n", permille);
}

void ProtocolReporter::refutation(Move rootMove, Move reply) {
  char rootText[16];
  // The first move's text is copied before the second is formatted, so the line stays right even
  // if formatProtocolMove reuses one buffer.
  std::snprintf(rootText, sizeof rootText, "%s", formatProtocolMove(rootMove));
  protocolPrintf("info refutation %s %s\n", rootText, formatProtocolMove(reply));
}

void ProtocolReporter::learningFileNotRead(LearningFileProblem problem, const char* detail, size_t limit) {
  switch (problem) {
    case LearningFileProblem::kNotRegular: engineMessage("pos.lrn is not a regular file; not read"); break;
    case LearningFileProblem::kUnreadable: engineMessage(("cannot read pos.lrn (" + std::string(detail) + ")").c_str()); break;
    case LearningFileProblem::kTooLarge:
      engineMessage(("pos.lrn is larger than " + std::to_string(limit) + " bytes; the rest is ignored").c_str());
      break;
  }
}
