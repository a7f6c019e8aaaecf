// Take-backs through the real programs: "undo", "back", "remove", "gotom"
// and "forw" after games whose side to move was set by other than
// alternating moves, each checked by the board afterwards and by the
// engine's next move.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movetext.h"
#include "support/engine_process.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when `move` is a legal move of the side to move in the position
// (the FEN's first four fields).
bool legalIn(const std::string& position, const std::string& move) {
  initBoardTables();
  ensureMainContext();
  if (!parseFen(&mainContext(), (position + " 0 1").c_str())) return false;
  const Move m = parseCoordinateMove(&mainContext(), move.c_str(), 0, boardState.sideToMove, false);
  return m != 0 && m != kPromotionLetterMissing;
}

enum class Dialect { kWinBoard, kConsole };
// What makes the engine's last move: "go", UCI "go depth 2", or the last
// line itself (a move at the console).
enum class Probe { kGo, kUciGo, kLastLine };

struct TakeBackCase {
  const char* name;
  // After "new" and "easy"; "setboard FEN" goes to the oldest build as it
  // reads it, the FEN on the next line, and "=move" waits for the engine's
  // move.
  std::vector<std::string> lines;
  // The board of the engine's last move: a FEN's first four fields.
  std::string position;
  // A line the engine answers (without the dialect's "# "), or empty.
  std::string said = "";
  // Moves the engine makes during the lines (at the console it answers
  // each move).
  int enginesMoves = 0;
  Dialect dialect = Dialect::kWinBoard;
  Probe probe = Probe::kGo;
  bool analyze = false;  // the oldest build has no analysis
};

const char* const kBishopChecks = "rnbqkbnr/ppp1pppp/3p4/1B6/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 2";
const char* const kBlackToMoveAfterD4 = "r3k2r/ppp1qppp/2nbbn2/3p4/2pPP3/2N1BN2/PPQ1BPPP/R3K2R b KQkq d3 0 9";
const char* const kBlackAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
const std::string kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const std::string kAfterE4WhiteToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
const std::string kAfterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
const std::string kAfterE4E5BlackToMove = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const std::string kAfterNc6 = "r1bqkbnr/ppp1pppp/2np4/1B6/4P3/8/PPPP1PPP/RNBQK1NR w KQkq -";

// The knights out and back 250 times (1,000 half-moves), then three
// half-moves more and one taken back: the knights on f3 and f6.
std::vector<std::string> longGame() {
  std::vector<std::string> lines = {"sd 2", "force"};
  for (int i = 0; i < 250; ++i)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) lines.push_back(m);
  for (const char* m : {"g1f3", "g8f6", "f3g1", "undo", "f3g1", "undo"}) lines.push_back(m);
  return lines;
}

const std::vector<TakeBackCase>& cases() {
  static const std::vector<TakeBackCase> table = {
      {"a set-up with Black in check, then a move of each side",
       {"sd 2", std::string("setboard ") + kBishopChecks, "force", "b8c6", "d2d4", "undo"},
       kAfterNc6},
      {"the same, searched in UCI",
       {"sd 2", std::string("setboard ") + kBishopChecks, "force", "b8c6", "d2d4", "undo"},
       kAfterNc6, "", 0, Dialect::kWinBoard, Probe::kUciGo},
      {"a move of the side not to move", {"sd 3", "force", "e2e4", "d2d4", "undo"}, kAfterE4WhiteToMove},
      {"a set-up with Black to move",
       {"sd 3", std::string("setboard ") + kBlackAfterE4, "force", "e7e5", "g1f3", "undo"},
       kAfterE4E5},
      {"\"black\" after White's move", {"sd 2", "force", "e2e4", "black", "undo"}, kStart},
      {"a move after \"black\"",
       {"sd 2", "force", "e2e4", "e7e5", "black", "force", "d7d5", "undo"},
       kAfterE4E5BlackToMove},
      {"a set-up after a game",
       {"sd 2", "force", "e2e4", "e7e5", "setboard 8/8/8/4k3/8/8/8/4K2R w K - 0 1", "undo"},
       "8/8/8/4k3/8/8/8/4K2R w K -", "undo: no move to take back"},
      {"\"gotom\" with a blank is no command", {"sd 2", "force", "e2e4", "e7e5", "gotom 1"}, kAfterE4E5},
      {"\"gotom\" in force mode, then \"forw\"", {"sd 2", "force", "e2e4", "e7e5", "gotom=1", "forw"}, kAfterE4},
      {"\"remove\" takes back a whole move",
       {"sd 2", "force", "e2e4", "e7e5", "g1f3", "b8c6", "remove", "g1f3"},
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -"},
      // The one half-move left is taken back: a GUI that retracts a whole
      // move past a set-up with Black to move is then at the set-up, and
      // its White move that follows is a move of the side not to move.
      {"\"remove\" with one move played", {"sd 2", "force", "e2e4", "remove"}, kStart},
      {"\"remove\" past a set-up with Black to move",
       {"sd 2", std::string("setboard ") + kBlackToMoveAfterD4, "force", "c4d3", "remove", "e2c4"},
       "r3k2r/ppp1qppp/2nbbn2/3p4/2BPP3/2N1BN2/PPQ2PPP/R3K2R b KQkq -"},
      {"\"remove\" with nothing played", {"sd 2", "force", "remove"}, kStart, "remove: no move to take back"},
      {"a game of more than 1,000 half-moves", longGame(),
       "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -"},
      {"analysis, the move handed to White",
       {"sd 2", "analyze", "e2e4", "white", "d2d4", "undo", "f1c4", "exit"},
       "rnbqkbnr/pppppppp/8/8/2B1P3/8/PPPP1PPP/RNBQK1NR b KQkq -", "", 0, Dialect::kWinBoard, Probe::kGo, true},
      // The queen's move that the engine answers is the replacement's test.
      {"the console's replacement of the engine's move",
       {"sd 1", "setboard rnbqkbnr/ppp1pppp/8/3P4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", "d8d5", "=move", "force=b1c3",
        "d5a5"},
       "rnb1kbnr/ppp1pppp/8/q7/8/2N5/PPPP1PPP/R1BQKBNR w KQkq -", "", 1, Dialect::kConsole, Probe::kLastLine},
  };
  return table;
}

struct TakeBackTranscript : ::testing::Test {
  TempDirectory dir{"tolvane-takeback"};
};

// The engine's moves in a transcript, in the dialect's form (at the console
// after the prompt).
std::vector<std::string> movesIn(const std::vector<std::string>& transcript, Probe probe) {
  static const std::regex move("(^|: )move ([a-h][1-8][a-h][1-8][qrbn]?)$");
  static const std::regex bestmove("bestmove ([a-h][1-8][a-h][1-8][qrbn]?)( ponder .*)?");
  std::vector<std::string> moves;
  for (const std::string& l : transcript) {
    std::smatch m;
    if (probe != Probe::kUciGo && std::regex_search(l, m, move)) moves.push_back(m[2]);
    if (probe == Probe::kUciGo && std::regex_match(l, m, bestmove)) moves.push_back(m[1]);
  }
  return moves;
}

TEST_F(TakeBackTranscript, TheBoardIsTheGameBeforeTheMovesTakenBack) {
  for (const TakeBackCase& c : cases()) {
    for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
      const bool oldest = std::string(name) == "tolvane4";
      if (oldest && (c.analyze || c.probe == Probe::kUciGo)) continue;
      SCOPED_TRACE(std::string(name) + ": " + c.name);
      const bool console = c.dialect == Dialect::kConsole;
      std::vector<std::string> args;
      if (!oldest) args.push_back(console ? "bf" : "xboard");
      EngineProcess engine(program(name), args, dir.path.string());
      if (oldest && !console) engine.send("xboard");
      engine.send("new");
      engine.send("easy");
      const int expectedMoves = c.enginesMoves + 1;
      auto movesSeen = [&] { return static_cast<int>(movesIn(engine.transcript(), c.probe).size()); };
      auto waitForMoves = [&](int n) {
        if (movesSeen() < n) engine.waitFor([&](const std::string&) { return movesSeen() >= n; }, 20000);
      };
      int waits = 0;
      for (const std::string& l : c.lines) {
        if (l == "=move") {
          waitForMoves(++waits);
        } else if (l.rfind("setboard ", 0) == 0) {
          engine.sendSetboard(l.substr(9), oldest);
        } else {
          engine.send(l);
        }
      }
      const bool shown = std::string(name) == "tolvane6" && c.probe != Probe::kLastLine;
      if (shown) engine.send("epdshow");
      if (c.probe == Probe::kUciGo) engine.send("uci");
      if (c.probe != Probe::kLastLine) engine.send(c.probe == Probe::kUciGo ? "go depth 2" : "go");
      waitForMoves(expectedMoves);
      engine.send("quit");
      EXPECT_EQ(engine.exitCode(), 0);
      const std::vector<std::string>& out = engine.transcript();
      const std::vector<std::string> moves = movesIn(out, c.probe);
      EXPECT_EQ(static_cast<int>(moves.size()), expectedMoves);
      if (!moves.empty()) {
        EXPECT_TRUE(legalIn(c.position, moves.back())) << moves.back() << " in " << c.position;
      }
      bool positionShown = false, said = false;
      for (const std::string& l : out) {
        EXPECT_EQ(l.find("Illegal move"), std::string::npos) << l;
        if (endsWith(l, c.position)) positionShown = true;
        if (!c.said.empty() && endsWith(l, (console ? "" : "# ") + c.said)) said = true;
      }
      if (shown) {
        EXPECT_TRUE(positionShown) << "epdshow";
      }
      EXPECT_EQ(said, !c.said.empty());
    }
  }
}

// Lines typed at the console while the engine thinks on its reply: a
// take-back or "force" is refused then and never run after the move (it
// would take back the engine's reply, which came after it was typed); the
// older builds say so.  The next move typed is the user's move.
TEST_F(TakeBackTranscript, ALineRefusedDuringASearchIsNotRunLater) {
  for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
    const bool oldest = std::string(name) == "tolvane4";
    for (const std::vector<std::string>& during : {std::vector<std::string>{"undo"},
                                                   std::vector<std::string>{"force", "Nf3"}}) {
      SCOPED_TRACE(std::string(name) + ": " + during.front());
      EngineProcess engine(program(name), oldest ? std::vector<std::string>{} : std::vector<std::string>{"bf"},
                           dir.path.string());
      for (const char* l : {"new", "easy", "st 60", "e4"}) engine.send(l);
      for (const std::string& l : during) engine.send(l);
      engine.send("?");  // the move now
      auto movesSeen = [&] { return movesIn(engine.transcript(), Probe::kLastLine).size(); };
      engine.waitFor([&](const std::string&) { return movesSeen() >= 1; }, 20000);
      engine.send("d4");
      engine.send("?");
      engine.waitFor([&](const std::string&) { return movesSeen() >= 2; }, 20000);
      engine.send("quit");
      EXPECT_EQ(engine.exitCode(), 0);
      EXPECT_EQ(movesSeen(), 2u);
      int refused = 0;
      for (const std::string& l : engine.transcript()) {
        EXPECT_EQ(l.find("Illegal move"), std::string::npos) << l;
        if (l.find("command not legal now.") != std::string::npos) ++refused;
      }
      EXPECT_EQ(refused, std::string(name) == "deeptolvane7" ? 0 : 1);
    }
  }
}

}  // namespace
