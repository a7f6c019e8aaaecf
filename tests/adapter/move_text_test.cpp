// Reading moves and main lines against the plug-in's own board.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/move_text.h"
#include "adapter_fixture.h"

using namespace calvaro;
using calvaro_test::fenPosition;
using calvaro_test::text;

namespace {

// Checks the reading of a single move and of a whole line of moves, each against a position given
// as a FEN. Tables pair the input text with the expected result, and the moves found are compared
// in coordinate form. The line tests collect their moves through a helper whose buffer holds 128
// moves, so that is also the most a very long line can yield there.
constexpr int kMainlineRoom = 128;
const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

struct TextCase {
  const char* fen;
  const char* text;
  MoveTextResult result;
  const char* move;  // when found
};

// The count from parseMoveList bounds the loop, since entries of the array past it are never
// initialised. An empty result means that no move was read.
std::vector<std::string> list(const char* fen, const char* line) {
  MoveCode moves[kMainlineRoom];
  int n = parseMoveList(line, fenPosition(fen), moves, kMainlineRoom);
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) texts.push_back(text(moves[i]));
  return texts;
}

}  // namespace

TEST(AdapterMoveText, OneMove) {
  const char* knights = "4k3/8/8/4N3/8/8/8/4K1N1 w - -";  // Ne5 and Ng1 both reach f3
  const char* pawnTakes = "4k3/8/8/3p4/4P3/8/8/4K3 w - -";
  const char* promotion = "3k4/4P3/8/8/8/8/8/4K3 w - -";
  const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  // The position decides what a text means: Nf3 fits only g1 at the start, but is ambiguous with
  // knights on e5 and g1 until a file letter is added. A bare e8 is expected to give the queen.
  const TextCase cases[] = {
      {kStart, "e2e4", kMoveFound, "e2e4"},
      {kStart, "e2e5", kNoMoveFits, nullptr},
      {kStart, "e3e4", kNoPieceOnFrom, nullptr},
      {kStart, "Nf3", kMoveFound, "g1f3"},
      {kStart, "Ngf3", kMoveFound, "g1f3"},
      {kStart, "N1f3", kMoveFound, "g1f3"},
      {kStart, "g1f3", kMoveFound, "g1f3"},
      {kStart, "e4", kMoveFound, "e2e4"},
      {kStart, "x", kNotAMove, nullptr},
      {kStart, "Nf", kNotAMove, nullptr},
      {kStart, "e", kNotAMove, nullptr},
      {knights, "Nf3", kMoveAmbiguous, nullptr},
      {knights, "Ngf3", kMoveFound, "g1f3"},
      {knights, "Nef3", kMoveFound, "e5f3"},
      {pawnTakes, "exd5", kMoveFound, "e4d5"},
      {pawnTakes, "ed", kMoveFound, "e4d5"},
      {pawnTakes, "e4d5", kMoveFound, "e4d5"},
      {promotion, "e8=Q", kMoveFound, "e7e8q"},
      {promotion, "e8Q", kMoveFound, "e7e8q"},
      {promotion, "e7e8q", kMoveFound, "e7e8q"},
      {promotion, "e8=N", kMoveFound, "e7e8n"},
      {promotion, "e8=R+", kMoveFound, "e7e8r"},
      {promotion, "e8", kMoveFound, "e7e8q"},
      // The protocol's lower-case letters name the promotion piece.
      {promotion, "e7e8n", kMoveFound, "e7e8n"},
      {promotion, "e7e8r", kMoveFound, "e7e8r"},
      {promotion, "e7e8b", kMoveFound, "e7e8b"},
      {promotion, "e7d8q", kMoveFound, "e7d8q"},
      {castling, "O-O", kMoveFound, "e1g1"},
      {castling, "0-0", kMoveFound, "e1g1"},
      {castling, "o-o", kMoveFound, "e1g1"},
      {castling, "O-O-O", kMoveFound, "e1c1"},
      {castling, "e1g1", kMoveFound, "e1g1"},
      {castling, "O-O-O-O", kNoMoveFits, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O-O", kMoveFound, "e8c8"},
      // A move that leaves the king in check does not fit.
      {"4k3/8/8/8/8/8/3r4/4K3 w - -", "Kd1", kNoMoveFits, nullptr},
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - -", "Bd3", kNoMoveFits, nullptr},
  };
  for (const TextCase& c : cases) {
    // Cleared for each case, so a move left over from the previous one cannot satisfy the
    // comparison below.
    MoveCode m = 0;
    EXPECT_EQ(parseMoveText(c.text, fenPosition(c.fen), m), c.result) << c.text << " in " << c.fen;
    if (c.move && c.result == kMoveFound) {
      EXPECT_EQ(text(m), c.move) << c.text;
    }
  }
}

TEST(AdapterMoveText, ShortPawnCaptureKeepsTheLastPromotion) {
  // ed on a promotion capture keeps the last of the four, the knight.
  MoveCode m = 0;
  // The e7 pawn can capture only on d8, so the four candidates differ in the promotion piece
  // alone.
  ASSERT_EQ(parseMoveText("ed", fenPosition("3r3k/4P3/8/8/8/8/8/4K3 w - -"), m), kMoveFound);
  EXPECT_EQ(text(m), "e7d8n");
}

TEST(AdapterMoveText, Lines) {
  struct Case {
    const char* fen;
    const char* line;
    std::vector<std::string> moves;
  } cases[] = {
      {kStart, "1. e4 e5 2. Nf3 Nc6", {"e2e4", "e7e5", "g1f3", "b8c6"}},
      {kStart, "e4 +0.35 e5", {"e2e4", "e7e5"}},
      {kStart, "1.e4 1...e5 2.Nf3", {"e2e4", "e7e5", "g1f3"}},
      {kStart, "e2e4 e7e5\tg1f3  b8c6\r\n", {"e2e4", "e7e5", "g1f3", "b8c6"}},
      // An unreadable move is passed over; the rest is read without it.
      {kStart, "e4 Qh5 e5", {"e2e4", "e7e5"}},
      {kStart, "{book} e4 (e5) !! d4", {"e2e4", "e7e5", "d2d4"}},
      // An ambiguous move ends the line.
      {"4k3/8/8/4N3/8/8/8/4K1N1 w - -", "Kd1 Kd8 Nf3 Kc8", {"e1d1", "e8d8"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O O-O-O", {"e1g1", "e8c8"}},
      {kStart, "", {}},
  };
  // Each move is read in the position left by those before it, so the second castling in "O-O
  // O-O-O" is Black's, e8c8. A skipped token does not pass the turn: after "e4 Qh5", e5 is still
  // Black's e7e5.
  for (const Case& c : cases) EXPECT_EQ(list(c.fen, c.line), c.moves) << c.line;
}

TEST(AdapterMoveText, LongTokensAndLongLinesStayInTheirBuffers) {
  // The token ends in e2e4, a legal move here, so a reader that kept only its tail would wrongly
  // find one.
  std::string token(5000, 'e');
  token += "2e4";
  EXPECT_TRUE(list(kStart, token.c_str()).empty());
  // A line of more moves than there is room for fills the room and stops.
  std::string line;
  // Both knights return home every four moves, so the cycle stays legal. The 400 moves exceed both
  // the room of 10 and the 128 in list().
  for (int i = 0; i < 100; ++i) line += "Nf3 Nf6 Ng1 Ng8 ";
  MoveCode moves[10];
  EXPECT_EQ(parseMoveList(line.c_str(), fenPosition(kStart), moves, 10), 10);
  EXPECT_EQ(list(kStart, line.c_str()).size(), 128u);
  // The position given is not changed.
  AdapterPosition start = fenPosition(kStart);
  AdapterPosition copy = start;
  parseMoveList("e4 e5", start, moves, 10);
  EXPECT_EQ(std::memcmp(&start, &copy, sizeof start), 0);
}
