// The game's listings through the real programs: "game.lis" ("listgame"),
// the oldest build's "lastpos" and "newlines.txt" ("line") hold exactly the
// half-moves that stand on the board since the game's first position,
// whatever put them there: take-backs, hand-overs, the console's "force",
// a set-up by "setboard" or "epdload", a game of any length.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movetext.h"
#include "support/engine_process.h"

namespace {

std::string program(const std::string& name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

// A file that cannot be opened gives an empty list, so a listing that was never written shows up
// as a wrong word count and not as a crash.
std::vector<std::string> fileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The moves of "game.lis": every word after the seven tag lines, move
// numbers included.
std::vector<std::string> listingWords(const std::filesystem::path& path) {
  const std::vector<std::string> lines = fileLines(path);
  std::vector<std::string> out;
  // A file of seven lines or fewer gives no words at all.
  for (size_t i = 7; i < lines.size(); ++i)
    for (const std::string& w : words(lines[i])) out.push_back(w);
  return out;
}

// The move lines of "lastpos" (between the 64 squares and the 14 clock
// lines), without their leading blanks; each must replay from the squares
// written ("-" a turn without a move), every move legal where it stands.
std::vector<std::string> lastposWords(const std::filesystem::path& path) {
  const std::vector<std::string> lines = fileLines(path);
  // Guards the fixed indexing below. A reason in brackets comes back as the only word, so it is
  // printed as the listing when the comparison fails.
  if (lines.size() < 64 + 14) return {"(lastpos too short)"};
  // Indexed by the absolute piece code: 1 is P, 2 N, 3 K, 5 B, 6 R and 7 Q, with 0 and 4 unused. A
  // negative code is a black piece and gets the lower-case letter.
  const char* letters = " PNK BRQ";
  std::string placement;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = std::stoi(lines[8 * rank + file]);
      if (!code) {
        ++empty;
        continue;
      }
      // A run of empty squares is written out before the next piece: a rank with only a pawn on
      // the e-file becomes "4P3".
      if (empty) placement += std::to_string(empty);
      empty = 0;
      const char c = letters[code > 0 ? code : -code];
      placement += code > 0 ? c : static_cast<char>(c - 'A' + 'a');
    }
    if (empty) placement += std::to_string(empty);
    if (rank) placement += '/';
  }
  std::vector<std::string> out;
  for (size_t i = 64; i + 14 < lines.size(); ++i) out.push_back(words(lines[i]).empty() ? "" : words(lines[i])[0]);
  initBoardTables();
  SearchContext* ctx = ensureMainContext();
  // The 64 squares say nothing about castling rights, so full rights are assumed for the normal
  // starting array and none for any other placement.
  const bool home = placement == "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  if (!parseFen(ctx, (placement + " w " + (home ? "KQkq" : "-") + " - 0 1").c_str())) return {"(no position)"};
  // The replay starts with White; a game that Black began must therefore open with "-".
  int side = kWhite;
  for (const std::string& w : out) {
    if (w == "-") {
      side ^= 1;
      continue;
    }
    // Zero and kPromotionLetterMissing both mean that no move can be played, so both must be ruled
    // out before playGameMove.
    const Move m = parseSanMove(ctx, w.c_str(), 0, side, false);
    if (!m || m == kPromotionLetterMissing) return {"(" + w + " does not replay)"};
    playGameMove(ctx, m, side);
    side ^= 1;
  }
  return out;
}

// Chooses which file is read after the run and how it is split into words.
enum class Listing { kGameList, kLastPosition, kNewLines };

// One script of commands, run afresh through each named program, with the listing it must leave
// behind.
struct RecordCase {
  const char* name;
  std::vector<std::string> programs;
  // Runs the program at its own console instead of in xboard mode.
  bool console;
  // After "new" and "easy"; "=move" waits for the engine's move,
  // "setboard FEN" reaches the oldest build as it reads it.
  std::vector<std::string> lines;
  Listing listing;
  // The listing's words; "*" is the engine's move, whatever it is.
  std::vector<std::string> expected;
};

const char* const kPawnEnding = "4k3/8/8/8/8/8/4P3/4K3";

// Each round is four half-moves that restore the position, so 300 rounds give 1,200 half-moves
// without running out of legal ones.
std::vector<std::string> knightsOutAndBack(int times) {
  std::vector<std::string> lines = {"force"};
  for (int i = 0; i < times; ++i)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) lines.push_back(m);
  return lines;
}

// The two extra moves make 1,202 half-moves. The game list is asked for with "listgame", while
// "lastpos" is read after "quit".
std::vector<std::string> longGame(Listing listing) {
  std::vector<std::string> lines = knightsOutAndBack(300);
  lines.insert(lines.end(), {"g1f3", "g8f6"});
  lines.push_back(listing == Listing::kGameList ? "listgame" : "quit");
  return lines;
}

// Odd moves are Nf3 Nf6 and even ones Ng1 Ng8, so move 601 matches the extra pair in longGame.
// That is 1,803 words with numbers and 1,202 without.
std::vector<std::string> longGameWords(bool numbered) {
  std::vector<std::string> out;
  for (int move = 1; move <= 601; ++move) {
    if (numbered) out.push_back(std::to_string(move) + ".");
    const bool out1 = move % 2 == 1;
    out.push_back(out1 ? "Nf3" : "Ng1");
    out.push_back(out1 ? "Nf6" : "Ng8");
  }
  return out;
}

// A turn passed over is listed as "-": after e2e4 the move d2d4 comes with Black to move, which
// gives "1. e4 - 2. d4 e5".
const std::vector<RecordCase>& cases() {
  static const std::vector<RecordCase> table = {
      {"a move taken back and the turn handed back",
       {"deeptolvane7", "tolvane6", "tolvane4"},
       false,
       {"force", std::string("setboard ") + kPawnEnding + " b - - 0 1", "e1d2", "undo", "black", "listgame"},
       Listing::kGameList,
       {"1.", "-"}},
      {"a game set up from an EPD record numbers its moves from the record's",
       {"tolvane6"},
       false,
       {"sd 1", "force", "e2e4", "e7e5", "epdload pos.epd 1", "force", "e2e3", "listgame"},
       Listing::kGameList,
       {"3.", "e3"}},
      {"a game set up by setboard",
       {"deeptolvane7", "tolvane6", "tolvane4"},
       false,
       {"force", "e2e4", "e7e5", std::string("setboard ") + kPawnEnding + " w - - 0 3", "e2e3", "listgame"},
       Listing::kGameList,
       {"1.", "e3"}},
      {"moves of the side not to move",
       {"deeptolvane7", "tolvane6", "tolvane4"},
       false,
       {"force", "e2e4", "d2d4", "e7e5", "listgame"},
       Listing::kGameList,
       {"1.", "e4", "-", "2.", "d4", "e5"}},
      {"a game of 1,202 half-moves", {"deeptolvane7", "tolvane4"}, false, longGame(Listing::kGameList),
       Listing::kGameList, longGameWords(true)},
      {"the console's replacement of the engine's move",
       {"tolvane4"},
       true,
       {"sd 1", "e4", "=move", "force=d5", "quit"},
       Listing::kLastPosition,
       {"e4", "d5"}},
      {"the turn handed to Black at the console",
       {"tolvane4"},
       true,
       {"sd 1", "e4", "=move", "black", "d6", "=move", "quit"},
       Listing::kLastPosition,
       {"e4", "*", "-", "d6", "*"}},
      {"a game of 1,202 half-moves", {"tolvane4"}, false, longGame(Listing::kLastPosition), Listing::kLastPosition,
       longGameWords(false)},
      {"the moves for the book's new lines after a take-back",
       {"deeptolvane7", "tolvane6"},
       false,
       {"force", "e2e4", "e7e5", "g1f3", "undo", "line"},
       Listing::kNewLines,
       {"e2e41e7e51"}},
  };
  return table;
}

struct RecordTranscript : ::testing::Test {
  TempDirectory dir{"tolvane-record"};
};

TEST_F(RecordTranscript, TheListingsHoldTheMovesOnTheBoard) {
  for (const RecordCase& c : cases()) {
    for (const std::string& name : c.programs) {
      SCOPED_TRACE(name + ": " + c.name);
      // All runs share one directory. A listing left by the previous program would otherwise let
      // one that writes nothing pass.
      for (const char* file : {"game.lis", "lastpos", "newlines.txt"}) std::filesystem::remove(dir.path / file);
      // The temporary stream closes at the end of this statement, so the record is on disk before
      // the engine starts.
      std::ofstream(dir.path / "pos.epd") << kPawnEnding << " w - - hmvc 0; fmvn 3;\n";
      const bool oldest = name == "tolvane4";
      std::vector<std::string> args;
      if (!oldest) args.push_back(c.console ? "bf" : "xboard");
      EngineProcess engine(program(name), args, dir.path.string());
      // tolvane4 is put into xboard mode by a command, the others by their argument.
      if (oldest && !c.console) engine.send("xboard");
      engine.send("new");
      engine.send("easy");
      static const std::regex moveLine("(^|: )move [a-h][1-8][a-h][1-8][qrbn]?$");
      int moves = 0;
      for (const std::string& l : c.lines) {
        if (l == "=move") {
          ++moves;
          // Counts over the whole transcript, so a move printed before the wait began is not
          // missed; the second "=move" needs two moves in all.
          engine.waitFor([&](const std::string&) {
            int seen = 0;
            for (const std::string& out : engine.transcript()) seen += std::regex_search(out, moveLine);
            return seen >= moves;
          });
        } else if (l.rfind("setboard ", 0) == 0) {
          engine.sendSetboard(l.substr(9), oldest);
        } else {
          engine.send(l);
        }
      }
      engine.send("quit");
      EXPECT_EQ(engine.exitCode(), 0);
      std::vector<std::string> got;
      if (c.listing == Listing::kGameList) got = listingWords(dir.path / "game.lis");
      if (c.listing == Listing::kLastPosition) got = lastposWords(dir.path / "lastpos");
      // Compared by whole lines: "e2e41e7e51" is a single entry.
      if (c.listing == Listing::kNewLines) got = fileLines(dir.path / "newlines.txt");
      EXPECT_EQ(got.size(), c.expected.size()) << ::testing::PrintToString(got);
      // EXPECT_EQ does not stop the test, so this keeps the loop below within both lists and goes
      // on to the next program.
      if (got.size() != c.expected.size()) continue;
      for (size_t i = 0; i < got.size(); ++i) {
        if (c.expected[i] != "*") {
          EXPECT_EQ(got[i], c.expected[i]) << "word " << i;
        }
      }
    }
  }
}

}  // namespace
