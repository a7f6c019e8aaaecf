// Random endings of known distance searched without tables: deeptolvane7
// at depth 14 reports no exact mate nearer than the tables that
// tolvane-tbgen generates (KQK, KRK, KPK and KQKR).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/engine_process.h"
#include "support/mate_claims.h"
#include "tablebases/egtb_probe.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

// A legal position of the kings and the men (upper case White's, lower
// case Black's) on random squares, with a random side to move, that the
// tables call a win for one side.
std::string randomDecisive(std::mt19937& random, const std::string& men) {
  // Drawing repeats until a position passes every test below, with no limit on attempts, so the
  // tables have to be loaded before the first call.
  for (;;) {
    char board[64] = {};
    bool placed = true;
    for (char man : "Kk" + men) {
      const int square = static_cast<int>(random() % 64);
      // Squares 0 to 7 are the first rank and 56 to 63 the eighth, where no pawn can stand.
      const bool pawnOnEdge = std::tolower(man) == 'p' && (square < 8 || square >= 56);
      if (board[square] || pawnOnEdge) placed = false;
      if (!placed) break;
      board[square] = man;
    }
    // The side is drawn even when placing failed; moving this below the check would change which
    // positions the seed yields.
    const bool whiteToMove = random() % 2 == 0;
    if (!placed) continue;
    std::string fen;
    // A FEN starts at the eighth rank, so the rows run downwards: a lone K on square 60 gives
    // "4K3", four empty files before it and three after.
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const char man = board[rank * 8 + file];
        if (!man) {
          ++empty;
          continue;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        empty = 0;
        fen += man;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      if (rank) fen += '/';
    }
    fen += whiteToMove ? " w - - 0 1" : " b - - 0 1";
    // A successful parse also leaves the position in the global board, which the next lines read.
    if (!parseFen(fen.c_str())) continue;
    const int side = boardState.sideToMove;
    SearchContext* ctx = &mainContext();
    if (isSquareAttacked(ctx, kingSquareOf(ctx->pos, side ^ 1), side)) continue;  // the side not to move in check
    // No answer from the tables, or the value 0 for a draw, sends the loop round again.
    const std::optional<int> truth = mateclaims::truthAfter(fen, {});
    if (truth && *truth != 0) return fen;
  }
}

TEST(MateDistance, RandomEndingsReportNoMateNearerThanTheTables) {
  initBoardTables();
  ensureMainContext();
  TempDirectory tables("tolvane-mate-tables"), work("tolvane-mate-work");
  EngineProcess generator(program("tolvane-tbgen"), {tables.path.string(), "kqk", "krk", "kpk", "kqkr"},
                          tables.path.string());
  // The generator has to finish before its files are opened; the next line expects one table for
  // each of the four endings.
  ASSERT_EQ(generator.exitCode(1200000), 0);
  ASSERT_EQ(initTablebases(tables.path.string().c_str()), 4);
  std::vector<char> cache(4 << 20);
  setTablebaseCache(cache.data(), static_cast<int64_t>(cache.size()));

  // A fixed seed gives the same 70 positions on every run.
  std::mt19937 random(28);
  const struct {
    const char* men;
    int count;
  } sets[] = {{"Q", 30}, {"R", 20}, {"P", 10}, {"Qr", 10}};
  int positions = 0, mateResults = 0;
  for (const auto& set : sets) {
    for (int i = 0; i < set.count; ++i) {
      const std::string fen = randomDecisive(random, set.men);
      // A new process for each position, with learning off, keeps one search from helping the
      // next; it runs in a directory apart from the tables.
      EngineProcess engine(program("deeptolvane7"), {}, work.path.string());
      engine.send("uci");
      engine.send("setoption name Use Learning value false");
      engine.send("position fen " + fen);
      engine.send("go depth 14");
      const std::vector<std::string> lines =
          engine.linesUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, 1800000);
      ASSERT_FALSE(lines.empty()) << fen;
      ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << fen;
      for (const std::string& fault : mateclaims::nearerMates(fen, lines)) ADD_FAILURE() << fen << ": " << fault;
      // Read from the end, the first score that is neither lowerbound nor upperbound decides, so
      // "score mate -7" counts as well as "score mate 7".
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->find(" score ") == std::string::npos || it->find("bound") != std::string::npos) continue;
        mateResults += it->find(" score mate ") != std::string::npos;
        break;
      }
      ++positions;
    }
  }
  std::printf("%d positions, %d ending in an exact mate score\n", positions, mateResults);
  initTablebases(nullptr);
  // The cache is a local vector, so it is detached before it goes out of scope.
  setTablebaseCache(nullptr, 0);
}

}  // namespace
