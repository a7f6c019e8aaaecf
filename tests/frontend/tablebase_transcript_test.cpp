// Endgame tables through the real programs: tolvane-tbgen writes the
// tables of KQK, KRK and KPK (raw, and compressed only), and deeptolvane7,
// given them by the UCI option, the command "tbdir" or the settings key,
// reports the tables' mate distances and plays the shortest wins out to
// mate; a compressed table cut short stops it.  The expected distances
// come from the same files read here; they also judge the mates that the
// search reports without tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>

#include "board/board.h"
#include "board/movetext.h"
#include "support/engine_process.h"
#include "support/mate_claims.h"
#include "tablebases/egtb_probe.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

// The generated directories, made once for all tests.
struct GeneratedTables {
  TempDirectory raw{"tolvane-tb-raw"};
  TempDirectory compressed{"tolvane-tb-emd"};
  bool ok = false;
  GeneratedTables() {
    EngineProcess a(program("tolvane-tbgen"), {raw.path.string(), "kqk", "krk", "kpk"}, raw.path.string());
    EngineProcess b(program("tolvane-tbgen"), {"-C", compressed.path.string(), "kqk", "krk", "kpk"},
                    compressed.path.string());
    ok = a.exitCode(60000) == 0 && b.exitCode(60000) == 0 &&
         std::filesystem::exists(raw.path / "kpk.nbb") && std::filesystem::exists(compressed.path / "kpk.nbb.emd");
  }
};
GeneratedTables& tables() {
  static GeneratedTables t;
  return t;
}

// The position of a FEN and moves in this process, with the table's
// verdict on it: moves to mate for the side to move (+ win, - loss), 0
// for a draw; `mated` when the side to move is mated on the board.
struct Verdict {
  int distance = 0;
  bool mated = false;
  int side = kWhite;
};

Verdict judge(const std::string& fen, const std::vector<std::string>& moves) {
  Verdict v;
  SearchContext* ctx = &mainContext();
  EXPECT_TRUE(parseFen(&mainContext(), fen.c_str()));
  v.side = boardState.sideToMove;
  for (const std::string& text : moves) {
    Move m = parseCoordinateMove(ctx, text.c_str(), 0, v.side, false);
    EXPECT_NE(m, 0u) << text;
    if (!m) return v;
    playGameMove(ctx, m, v.side);
    v.side ^= 1;
  }
  Move legal[kMaxMovesPerPosition];
  if (generateLegalMoves(ctx, 0, v.side, legal) == 0) {
    v.mated = isSquareAttacked(ctx, kingSquareOf(ctx->pos, v.side), v.side ^ 1);
    return v;
  }
  int score = 0;
  EXPECT_EQ(probeTablebase(ctx, 0, v.side, &score), 1) << fen;
  v.distance = score > 0 ? (65536 - score) / 2 : score < 0 ? -(score + 65536) / 2 : 0;
  return v;
}

class TablebaseGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBoardTables();
    ensureMainContext();
    ASSERT_TRUE(tables().ok);
    ASSERT_EQ(initTablebases(tables().raw.path.string().c_str()), 3);
    cacheMemory = std::malloc(1 << 20);
    setTablebaseCache(cacheMemory, 1 << 20);
  }
  static void TearDownTestSuite() {
    initTablebases(nullptr);
    setTablebaseCache(nullptr, 0);
    std::free(cacheMemory);
  }

  void start(const std::vector<std::string>& args = {}) {
    engine = std::make_unique<EngineProcess>(program("deeptolvane7"), args, dir.path.string());
  }
  void startUci(const std::string& tableDir) {
    start();
    engine->send("uci");
    engine->send("setoption name NalimovPath value " + tableDir);
    engine->send("setoption name NalimovCache value 8");
    engine->send("isready");
    ASSERT_EQ(engine->waitForPrefix("readyok"), "readyok");
  }

  // One search: the mate distance of its last score ("mate N", 0 when the
  // score is not a mate) and its move.
  std::string search(const std::string& fen, const std::vector<std::string>& moves, int& mate) {
    std::string line = "position fen " + fen;
    if (!moves.empty()) {
      line += " moves";
      for (const std::string& m : moves) line += " " + m;
    }
    engine->send(line);
    engine->send("go depth 10");
    std::vector<std::string> lines =
        engine->linesUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, 60000);
    mate = 0;
    static const std::regex scoreMate(" score mate (-?\\d+) ");
    for (const std::string& l : lines) {
      std::smatch m;
      if (std::regex_search(l, m, scoreMate)) mate = std::stoi(m[1]);
      else if (l.find(" score cp ") != std::string::npos) mate = 0;
    }
    if (lines.empty() || lines.back().rfind("bestmove ", 0) != 0) return "";
    std::string best = lines.back().substr(9);
    return best.substr(0, best.find(' '));
  }

  // Plays the engine against itself from the position: every move of the
  // winning side is reported with the table's distance and keeps the win
  // one move shorter, until the losing side is mated.
  void playOut(const std::string& fen) {
    std::vector<std::string> moves;
    const Verdict first = judge(fen, moves);
    ASSERT_GT(first.distance, 0) << fen;
    const int winner = first.side;
    for (int ply = 0; ply < 200; ++ply) {
      const Verdict now = judge(fen, moves);
      if (now.mated) {
        EXPECT_NE(now.side, winner);
        EXPECT_EQ(static_cast<int>(moves.size()) % 2, 1);
        return;
      }
      int mate = 0;
      const std::string move = search(fen, moves, mate);
      ASSERT_FALSE(move.empty()) << fen;
      moves.push_back(move);
      if (now.side != winner) continue;
      EXPECT_EQ(mate, now.distance) << fen << " after " << moves.size() - 1 << " moves";
      const Verdict after = judge(fen, moves);
      if (now.distance == 1) {
        EXPECT_TRUE(after.mated) << move;
      } else {
        EXPECT_EQ(after.distance, -(now.distance - 1)) << fen << " move " << move;
      }
      if (::testing::Test::HasFailure()) return;
    }
    ADD_FAILURE() << "no mate in 200 plies from " << fen;
  }

  TempDirectory dir{"tolvane-tb-game"};
  std::unique_ptr<EngineProcess> engine;
  static void* cacheMemory;
};
void* TablebaseGame::cacheMemory = nullptr;

const char* kKqk = "8/8/8/4k3/8/8/8/KQ6 w - - 0 1";
const char* kKrk = "8/8/3k4/8/8/8/8/KR6 w - - 0 1";
const char* kKpk = "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1";

TEST_F(TablebaseGame, UciOptionsGiveTheTablesAndTheShortestWins) {
  startUci(tables().raw.path.string());
  playOut(kKqk);
  playOut(kKrk);
  playOut(kKpk);
}

TEST_F(TablebaseGame, CompressedTablesGiveTheSameGames) {
  startUci(tables().compressed.path.string());
  playOut(kKqk);
  playOut(kKrk);
  playOut(kKpk);
}

TEST_F(TablebaseGame, ACompressedTableCutShortStopsTheEngine) {
  // The header is whole, the blocks are not: the file is broken, as a raw
  // file of the wrong size is.
  namespace fs = std::filesystem;
  const fs::path whole = tables().compressed.path / "kqk.nbw.emd";
  const uint64_t length = fs::file_size(whole);
  for (const uint64_t cut : {length / 2, length - 1}) {
    const fs::path tableDir = dir.path / ("cut" + std::to_string(cut));
    fs::create_directory(tableDir);
    fs::copy_file(whole, tableDir / "kqk.nbw.emd");
    fs::resize_file(tableDir / "kqk.nbw.emd", cut);
    start();
    engine->send("uci");
    engine->send("setoption name NalimovPath value " + tableDir.string());
    engine->send("setoption name NalimovCache value 8");
    engine->send("isready");
    const std::string size = std::to_string(length);
    EXPECT_EQ(engine->waitForPrefix("*** "),
              "*** " + (tableDir / "kqk.nbw.emd").string() + " corrupted " + size + " " + size + " " +
                  std::to_string(cut));
    EXPECT_EQ(engine->exitCode(), 1) << cut;
  }
}

TEST_F(TablebaseGame, BlackWinsToo) {
  startUci(tables().raw.path.string());
  playOut("8/8/8/8/3k4/8/3r4/6K1 b - - 0 1");
}

TEST_F(TablebaseGame, OlderEditionReadsTheTablesToo) {
  engine = std::make_unique<EngineProcess>(program("tolvane6"), std::vector<std::string>{}, dir.path.string());
  engine->send("uci");
  engine->send("setoption name NalimovPath value " + tables().raw.path.string());
  engine->send("setoption name NalimovCache value 8");
  int mate = 0;
  ASSERT_FALSE(search(kKqk, {}, mate).empty());
  EXPECT_EQ(mate, judge(kKqk, {}).distance);
}

TEST_F(TablebaseGame, TbdirCommand) {
  start();
  engine->send("uci");
  engine->send("tbdir " + tables().raw.path.string());
  int mate = 0;
  ASSERT_FALSE(search(kKqk, {}, mate).empty());
  EXPECT_EQ(mate, judge(kKqk, {}).distance);
  EXPECT_NE(engine->transcript().back().find("bestmove"), std::string::npos);
}

TEST_F(TablebaseGame, TbdirAfterTheStartUpFoundNoTables) {
  // Outside UCI the start-up looks in the default directory, finds nothing
  // and drops the cache; "tbdir" (also repeated, also after a directory
  // without tables) must still give the tables a cache to be probed through.
  for (const std::vector<std::string>& dirs :
       {std::vector<std::string>{tables().raw.path.string()},
        std::vector<std::string>{dir.path.string(), tables().compressed.path.string()}}) {
    start({"xboard"});
    for (const std::string& d : dirs) engine->send("tbdir " + d);
    engine->send("uci");
    int mate = 0;
    ASSERT_FALSE(search(kKrk, {}, mate).empty());
    EXPECT_EQ(mate, judge(kKrk, {}).distance) << dirs.back();
    bool hits = false;
    for (const std::string& l : engine->transcript()) hits = hits || l.find(" tbhits ") != std::string::npos;
    EXPECT_TRUE(hits) << dirs.back();
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0);
  }
}

TEST_F(TablebaseGame, SettingsKeyTB) {
  std::ofstream(dir.path / "deeptolvane7wb.res") << "TB " << tables().raw.path.string() << "\n";
  start({"xboard"});
  engine->send("uci");  // tables registered at start-up, searched in UCI
  int mate = 0;
  ASSERT_FALSE(search(kKrk, {}, mate).empty());
  EXPECT_EQ(mate, judge(kKrk, {}).distance);
}

TEST_F(TablebaseGame, WithoutTablesNoTablebaseHits) {
  start();
  engine->send("uci");
  engine->send("setoption name NalimovPath value " + dir.path.string());
  engine->send("setoption name NalimovCache value 8");
  int mate = 0;
  ASSERT_FALSE(search(kKrk, {}, mate).empty());
  for (const std::string& l : engine->transcript()) EXPECT_EQ(l.find("tbhits"), std::string::npos) << l;
}

// Without tables the search must prove its mates move by move: no exact
// mate it reports, for a root move or for the position, is nearer than the
// tables say.  In these endings the mate bounds of the transposition table
// were once read at other plies than the ones they were found at, and the
// search reported mates one move too short.
TEST_F(TablebaseGame, WithoutTablesNoMateIsNearerThanTheTables) {
  for (const char* fen : {"8/8/8/3K4/6Q1/8/2k5/8 w - - 0 1", "2Q5/8/8/1k6/8/3K4/8/8 w - - 0 1",
                          "8/8/8/4K3/7Q/k7/8/8 w - - 0 1", "8/8/3Q4/5K2/8/8/4k3/8 b - - 0 1",
                          "8/8/8/8/Q7/8/6k1/2K5 b - - 0 1"}) {
    start();
    engine->send("uci");
    engine->send("setoption name Use Learning value false");  // each search on its own
    engine->send(std::string("position fen ") + fen);
    engine->send("go depth 10");
    const std::vector<std::string> lines =
        engine->linesUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, 120000);
    ASSERT_FALSE(lines.empty()) << fen;
    ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << fen;
    for (const std::string& fault : mateclaims::nearerMates(fen, lines)) ADD_FAILURE() << fen << ": " << fault;
  }
}

TEST_F(TablebaseGame, UseTbOffStopsTheProbes) {
  startUci(tables().raw.path.string());
  engine->send("setoption name Use TB value false");
  int mate = 0;
  ASSERT_FALSE(search(kKrk, {}, mate).empty());
  for (const std::string& l : engine->transcript()) EXPECT_EQ(l.find("tbhits"), std::string::npos) << l;
}

}  // namespace
