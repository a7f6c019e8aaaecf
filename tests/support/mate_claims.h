// The mate claims of a search checked against endgame tables.  Every exact
// "score mate N" line of a UCI transcript claims that its first move mates
// (or is mated) in N moves, and the last exact line of an iteration claims
// that distance for the position itself; a claim nearer than the tables'
// distance is a mate that does not exist.  Bounds claim nothing exact.
// The tables are the ones registered in this process.
#pragma once

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movetext.h"
#include "tablebases/egtb_probe.h"

namespace mateclaims {

// Moves to mate from the view of the side to move at `fen` once `moves`
// are played: + it mates, - it is mated, 0 a draw; nothing when the
// position lies in no registered table.
inline std::optional<int> truthAfter(const std::string& fen, const std::vector<std::string>& moves) {
  SearchContext* ctx = &mainContext();
  if (!parseFen(ctx, fen.c_str())) return std::nullopt;
  const int rootSide = boardState.sideToMove;
  int side = rootSide;
  for (const std::string& text : moves) {
    const Move m = parseCoordinateMove(ctx, text.c_str(), 0, side, false);
    if (!m) return std::nullopt;
    playGameMove(ctx, m, side);
    side ^= 1;
  }
  Move legal[kMaxMovesPerPosition];
  if (generateLegalMoves(ctx, 0, side, legal) == 0) {
    if (!isSquareAttacked(ctx, kingSquareOf(ctx->pos, side), side ^ 1)) return 0;
    return side == rootSide ? std::nullopt : std::optional<int>(1);  // mated on the board by the root's move
  }
  if (PopCount(occupiedSquares(ctx->pos)) == 2) return 0;
  int score = 0;
  if (probeTablebase(ctx, 0, side, &score) != 1) return std::nullopt;
  // The table's score counts plies from here: (kMate - score) / 2 moves
  // to mate for the side that wins.
  int distance = score > 0 ? (65536 - score) / 2 : score < 0 ? -(score + 65536) / 2 : 0;
  if (side == rootSide) return distance;
  // One move of the root side was played: its win is one move longer.
  if (distance < 0) return -distance + 1;
  return -distance;
}

// A claim of `claimed` moves holds when the truth is a mate for the same
// side at least as far away.
inline bool claimHolds(int claimed, int truth) {
  return (truth > 0 && claimed >= truth) || (truth < 0 && claimed <= truth);
}

// The claims of one search of `fen` that the tables refute, as text; lines
// whose truth no table knows are left out.
inline std::vector<std::string> nearerMates(const std::string& fen, const std::vector<std::string>& transcript) {
  static const std::regex exact("^info depth (\\d+) .*score (mate|cp) (-?\\d+) .*pv +(.*)$");
  std::vector<std::string> faults;
  std::map<int, std::pair<std::string, int>> lastOfIteration;  // depth -> line, mate distance (0: no mate)
  for (const std::string& line : transcript) {
    std::smatch m;
    if (line.find("bound") != std::string::npos || !std::regex_search(line, m, exact)) continue;
    const int depth = std::stoi(m[1]);
    const int claimed = m[2] == "mate" ? std::stoi(m[3]) : 0;
    lastOfIteration[depth] = {line, claimed};
    if (!claimed) continue;
    const std::string pv = m[4];
    const std::string first = pv.substr(0, pv.find(' '));
    const std::optional<int> truth = truthAfter(fen, {first});
    if (truth && !claimHolds(claimed, *truth))
      faults.push_back("mate " + std::to_string(claimed) + " for " + first + ", truth " + std::to_string(*truth) +
                       ": " + line);
  }
  const std::optional<int> root = truthAfter(fen, {});
  for (const auto& [depth, last] : lastOfIteration) {
    if (root && last.second && !claimHolds(last.second, *root))
      faults.push_back("result mate " + std::to_string(last.second) + " of depth " + std::to_string(depth) +
                       ", truth " + std::to_string(*root) + ": " + last.first);
  }
  return faults;
}

}  // namespace mateclaims
