// Every move of every line a program prints, replayed from the position
// the line belongs to with the engine's own move generator and legality
// test: a move that is not legal where it stands is a fault, and so is a
// SAN text that names more than one move once its check mark is dropped.  The lines
// read are the UCI "info ... pv" lines (MultiPV lines too), "info
// currmove", "info refutation" and "bestmove ... ponder" (coordinate
// moves); the WinBoard thinking lines and the console lines (SAN, with
// move numbers), also after a console prompt; "move" (coordinates) and
// "Hint:" (SAN outside UCI).  Other lines are left alone.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movetext.h"

namespace linecheck {

enum class Dialect { kUci, kWinboard, kConsole };

inline std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The moves of a printed line (empty when it is no line of moves); `san`
// tells how they are written.
inline std::vector<std::string> movesOf(const std::string& line, Dialect dialect, bool& san) {
  // A console prompt has no line end: what follows it shares its line.
  static const std::regex move(R"(^(?:.*: )?move ([a-h][1-8][a-h][1-8][qrbn]?) *$)");
  static const std::regex hint(R"(^(?:.*: )?Hint: (\S+) *$)");
  static const std::regex thinking(R"(^(?:.*: )? *\d+ +-?\d+ +\d+ +\d+ +(.*)$)");
  static const std::regex console(R"(^(?:.*: )?\d{2,}/\d{2,} +\d+:\d{2} +\S+ +(.*)$)");
  static const std::regex number(R"(^\d+\.$|^\.\.\.$)");
  san = false;
  std::smatch m;
  if (dialect == Dialect::kUci) {
    const std::vector<std::string> w = wordsOf(line);
    if (w.size() >= 2 && w[0] == "bestmove") {
      if (w[1] == "0000") return {};
      std::vector<std::string> moves{w[1]};
      if (w.size() >= 4 && w[2] == "ponder") moves.push_back(w[3]);
      return moves;
    }
    if (w.size() < 2 || w[0] != "info" || w[1] == "string") return {};
    for (size_t i = 1; i + 1 < w.size(); ++i) {
      if (w[i] == "pv" || w[i] == "refutation") return std::vector<std::string>(w.begin() + long(i) + 1, w.end());
      if (w[i] == "currmove") return {w[i + 1]};
    }
    return {};
  }
  if (std::regex_match(line, m, move)) return {m[1]};
  san = true;
  if (std::regex_match(line, m, hint)) return {m[1]};
  if (!std::regex_match(line, m, dialect == Dialect::kWinboard ? thinking : console)) return {};
  std::vector<std::string> moves;
  for (const std::string& w : wordsOf(m[1]))
    if (!std::regex_match(w, number)) moves.push_back(w);
  return moves;
}

// The main context set to `fen` with `gameMoves` (coordinate form) played;
// the side to move then, or -1 when the position cannot be set up.
inline int setUp(const std::string& fen, const std::vector<std::string>& gameMoves) {
  initBoardTables();
  SearchContext* ctx = ensureMainContext();
  if (!parseFen(ctx, fen.c_str())) return -1;
  int side = boardState.sideToMove;
  for (const std::string& text : gameMoves) {
    const Move move = parseCoordinateMove(ctx, text.c_str(), 0, side, false);
    if (!move || move == kPromotionLetterMissing) return -1;
    playGameMove(ctx, move, side);
    side ^= 1;
  }
  return side;
}

// The legal moves of the position `fen` after `gameMoves`, in coordinate
// form, in the generator's order.
inline std::vector<std::string> legalMoves(const std::string& fen, const std::vector<std::string>& gameMoves) {
  const int side = setUp(fen, gameMoves);
  if (side < 0) return {};
  Move moves[kMaxMovesPerPosition];
  const int n = generateLegalMoves(&mainContext(), 0, side, moves);
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) texts.push_back(formatProtocolMove(moves[i]));
  return texts;
}

// The faults of the lines printed for the position `fen` after
// `gameMoves`: each line with a move that is not legal where it stands,
// naming the move.
inline std::vector<std::string> illegalMoves(const std::string& fen, const std::vector<std::string>& gameMoves,
                                             const std::vector<std::string>& lines, Dialect dialect) {
  std::vector<std::string> faults;
  for (const std::string& line : lines) {
    bool san;
    const std::vector<std::string> moves = movesOf(line, dialect, san);
    if (moves.empty()) continue;
    int side = setUp(fen, gameMoves);
    if (side < 0) return {"the position does not set up: " + fen};
    SearchContext* ctx = &mainContext();
    for (size_t i = 0; i < moves.size(); ++i) {
      const char* text = moves[i].c_str();
      const Move move = san ? parseSanMove(ctx, text, 0, side, false) : parseCoordinateMove(ctx, text, 0, side, false);
      if (!move || move == kPromotionLetterMissing) {
        faults.push_back("move " + std::to_string(i + 1) + " (" + moves[i] + ") is not legal: " + line);
        break;
      }
      if (san) {
        // A PGN reader tells the men apart without the check mark.
        std::string bare = moves[i];
        while (!bare.empty() && (bare.back() == '+' || bare.back() == '#')) bare.pop_back();
        if (parseSanMove(ctx, bare.c_str(), 0, side, false) != move) {
          faults.push_back("move " + std::to_string(i + 1) + " (" + moves[i] + ") is ambiguous: " + line);
          break;
        }
      }
      playGameMove(ctx, move, side);
      side ^= 1;
    }
  }
  return faults;
}

}  // namespace linecheck
