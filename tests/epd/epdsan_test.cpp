/*
 * Checks SAN in both directions: moves written under various notation options, and texts read back
 * to a move of the current legal list. A position is loaded and its list generated before anything
 * is written or decoded, because both directions work on that list. Hand-made cases pin down the
 * exact forms and the refusals. A round trip over set positions and seeded random games then
 * compares the move read with the very list entry that was written.
 */
#include <random>

#include "kit_fixture.h"

namespace {

// Builds options from pairs of index and value. The braces zero all entries first, so an option
// not named keeps the default form.
EPDSANNotationOptions withOptions(std::initializer_list<std::pair<int, int>> set) {
  EPDSANNotationOptions options{};
  for (auto [index, value] : set) options.value[index] = static_cast<int16_t>(value);
  return options;
}

// The move of the legal list written `san` in SAN, written under options.
std::string written(const char* san, const EPDSANNotationOptions& options) {
  for (int i = 0; i < EPDMoveCount(); ++i) {
    // Moves are looked up by their default SAN, so the row's san must include the check or mate
    // mark, as in "Nxe5+".
    if (sanOf(EPDMoveAt(i)) != san) continue;
    char text[epdSanBufferSize];
    EPDSANEncodeOptions(EPDMoveAt(i), text, options);
    return text;
  }
  // This text equals no expected form, so a mistyped move fails its row and shows up by name in
  // the message.
  return "(no move " + std::string(san) + ")";
}

struct SanCase {
  const char* fen;
  const char* san;  // under all-zero options
  EPDSANNotationOptions options;
  const char* text;
};

// Each position offers what its rows need. In `three`, queens on e4, h4 and h1 all reach e1; the
// one on h4 shares its rank with the first and its file with the second, so it needs both and
// becomes Qh4e1. In `two`, the knights on b1 and f3 stand on different files, so Nbd2 is enough.
TEST(EpdSan, WriterForms) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
  const char* knight = "8/5k2/8/4p3/8/3N4/8/K7 w - -";
  const char* mate = "7k/Q7/6K1/8/8/8/8/8 w - -";
  const char* pawns = "3r4/4P3/k7/3pP3/8/8/8/4K3 w - d6";
  const char* capture = "4k3/8/8/3p4/4P3/8/8/K7 w - -";
  const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  const char* king = "4k3/8/8/8/8/8/4p3/4K3 w - -";
  const char* two = "4k3/8/8/8/8/5N2/8/1N2K3 w - -";
  const char* three = "8/2k5/8/8/4Q2Q/8/8/K6Q w - -";
  const char* stalemate = "7k/5K2/8/8/8/8/8/6Q1 w - -";
  // Options combine: file, rank and hyphen together turn e4 into e2-e4. A castling move takes a
  // king-move form under castling value 4, and then the same three options give Ke1-g1. Dropping
  // the rank of a pawn capture leaves the promotion in place, so exd8=N becomes exd=N.
  const SanCase cases[] = {
      {start, "Nf3", {}, "Nf3"},
      {start, "Nf3", withOptions({{epdSanHyphen, 1}}), "N-f3"},
      {start, "Nf3", withOptions({{epdSanFromFile, 1}}), "Ngf3"},
      {start, "Nf3", withOptions({{epdSanFromRank, 1}}), "N1f3"},
      {start, "Nf3", withOptions({{epdSanLowerCase, 1}}), "nf3"},
      {start, "e4", {}, "e4"},
      {start, "e4", withOptions({{epdSanHyphen, 1}}), "e-4"},
      {start, "e4", withOptions({{epdSanFromFile, 1}, {epdSanFromRank, 1}}), "e2e4"},
      {start, "e4", withOptions({{epdSanFromFile, 1}, {epdSanFromRank, 1}, {epdSanHyphen, 1}}), "e2-e4"},
      {knight, "Nxe5+", {}, "Nxe5+"},
      {knight, "Nxe5+", withOptions({{epdSanCaptureMark, 1}}), "Ne5+"},
      {knight, "Nxe5+", withOptions({{epdSanCaptureMark, 2}}), "N:e5+"},
      {knight, "Nxe5+", withOptions({{epdSanCaptureMark, 3}}), "N*e5+"},
      {knight, "Nxe5+", withOptions({{epdSanCaptureMark, 4}}), "N-e5+"},
      {knight, "Nxe5+", withOptions({{epdSanCheckMark, 1}}), "Nxe5"},
      {knight, "Nxe5+", withOptions({{epdSanCheckMark, 2}}), "Nxe5ch"},
      {mate, "Qh7#", {}, "Qh7#"},
      {mate, "Qh7#", withOptions({{epdSanMateMark, 1}}), "Qh7"},
      {mate, "Qh7#", withOptions({{epdSanMateMark, 2}}), "Qh7+"},
      {mate, "Qh7#", withOptions({{epdSanMateMark, 3}}), "Qh7++"},
      {capture, "exd5", {}, "exd5"},
      {capture, "exd5", withOptions({{epdSanPawnCaptureFile, 1}}), "exd"},
      {capture, "exd5", withOptions({{epdSanFromRank, 1}}), "e4xd5"},
      {pawns, "exd6", {}, "exd6"},
      {pawns, "exd6", withOptions({{epdSanEnPassantMark, 1}}), "exd6ep"},
      {pawns, "exd6", withOptions({{epdSanPawnCaptureFile, 1}}), "exd"},
      {pawns, "e8=Q", {}, "e8=Q"},
      {pawns, "e8=Q", withOptions({{epdSanPromotion, 1}}), "e8Q"},
      {pawns, "e8=Q", withOptions({{epdSanPromotion, 2}}), "e8/Q"},
      {pawns, "e8=Q", withOptions({{epdSanPromotion, 3}}), "e8(Q)"},
      {pawns, "exd8=N", {}, "exd8=N"},
      {pawns, "exd8=N", withOptions({{epdSanPawnCaptureFile, 1}}), "exd=N"},
      {castle, "O-O", withOptions({{epdSanCastling, 1}}), "0-0"},
      {castle, "O-O", withOptions({{epdSanCastling, 2}}), "OO"},
      {castle, "O-O", withOptions({{epdSanCastling, 3}}), "00"},
      {castle, "O-O", withOptions({{epdSanCastling, 4}}), "Kg1"},
      {castle, "O-O", withOptions({{epdSanCastling, 4}, {epdSanFromFile, 1}, {epdSanFromRank, 1}, {epdSanHyphen, 1}}),
       "Ke1-g1"},
      {castle, "O-O-O", withOptions({{epdSanCastling, 1}}), "0-0-0"},
      {castle, "O-O-O", withOptions({{epdSanCastling, 2}}), "OOO"},
      {castle, "O-O-O", withOptions({{epdSanCastling, 3}}), "000"},
      {castle, "O-O-O", withOptions({{epdSanCastling, 4}}), "Kc1"},
      {king, "Kxe2", {}, "Kxe2"},
      {king, "Kxe2", withOptions({{epdSanFromFile, 1}}), "Kexe2"},
      {two, "Nbd2", {}, "Nbd2"},
      {two, "Nbd2", withOptions({{epdSanFromRank, 2}}), "Nb1d2"},
      {two, "Nfd2", {}, "Nfd2"},
      {three, "Qh4e1", {}, "Qh4e1"},
      {stalemate, "Qg6", {}, "Qg6"},
      {stalemate, "Qg6", withOptions({{epdSanStalemateMark, 1}}), "Qg6="},
  };
  for (const SanCase& c : cases) {
    // Called for its effect: it loads the position and generates the list that written() searches.
    // The returned string is not needed.
    legalSan(c.fen);
    EXPECT_EQ(written(c.san, c.options), c.text) << c.fen;
  }
}

TEST(EpdSan, IllegalMoveIsMarked) {
  // The rook on h1 pins the knight on g1 to the king on e1, so Nf3 can be generated but not
  // legally played.
  kitFromFen("4k3/8/8/8/8/8/8/4K1Nr w - -");
  EPDGeneratePL();
  // Flagging leaves the illegal moves in the list, where the writer puts "*" before them. Kd2 is
  // legal and stays unmarked.
  EPDFlagIllegal();
  std::vector<std::string> texts = currentSan();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "*Nf3"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Kd2"), texts.end());
}

// The text names the legal move whose SAN is `san` ("" for no move).
std::string decoded(const char* text) {
  const EPDMove* move = EPDSANDecode(text);
  return move ? sanOf(move) : "";
}

TEST(EpdSan, ReaderTakesEveryWrittenForm) {
  // Both knights, on b2 and f2, reach d3. The file alone tells them apart, while extra detail such
  // as the rank or a hyphen is accepted too.
  legalSan("k7/8/8/8/8/8/1N3N2/K7 w - -");
  EXPECT_EQ(decoded("Nbd3"), "Nbd3");
  EXPECT_EQ(decoded("nbd3"), "Nbd3");
  EXPECT_EQ(decoded("Nb2d3"), "Nbd3");
  EXPECT_EQ(decoded("Nfd3"), "Nfd3");
  EXPECT_EQ(decoded("Nd3"), "");  // ambiguous: names nothing
  EXPECT_EQ(decoded("Nb2-d3"), "Nbd3");
  EXPECT_EQ(decoded("Ka1-b1"), "Kb1");

  // The reader does not insist on the check mark or on "=" before the promoted piece. Castling may
  // be given with letters, zeros or as the king's own move from e1 to c1. O-O names nothing, as
  // White has only the queen-side right.
  legalSan("r3k3/1P6/8/8/8/8/8/R3K3 w Q -");
  EXPECT_EQ(decoded("b8Q"), "b8=Q+");
  EXPECT_EQ(decoded("bxa8(Q)"), "bxa8=Q+");
  EXPECT_EQ(decoded("b7xa8=N"), "bxa8=N");
  EXPECT_EQ(decoded("o-o-o"), "O-O-O");
  EXPECT_EQ(decoded("0-0-0"), "O-O-O");
  EXPECT_EQ(decoded("Ke1c1"), "O-O-O");
  EXPECT_EQ(decoded("O-O"), "");

  legalSan("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(decoded("e2e4"), "e4");
  EXPECT_EQ(decoded("e2-e4"), "e4");
  EXPECT_EQ(decoded("Ng1f3"), "Nf3");
  // The move has to belong to the side to move: from the start White's pawn reaches e3 or e4, not
  // e5.
  EXPECT_EQ(decoded("e5"), "");
  EXPECT_EQ(decoded(""), "");

  legalSan("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  EXPECT_EQ(decoded("exd6ep"), "exd6");
  EXPECT_EQ(decoded("e5:d6"), "exd6");
  legalSan("7k/Q7/6K1/8/8/8/8/8 w - -");
  // A mate is found whether the text ends in "++" or in a plain "+", so the mark need not match
  // the writer's.
  EXPECT_EQ(decoded("Qh7++"), "Qh7#");
  EXPECT_EQ(decoded("Qa7-h7+"), "Qh7#");
}

TEST(EpdSan, ReaderRefusesLongInput) {
  legalSan("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(decoded("e4             "), "");   // 15 characters: compared, names nothing
  EXPECT_EQ(decoded("e4              "), "");  // 16 characters: refused before copying
  const std::string longText(5000, 'e');
  EXPECT_EQ(EPDSANDecode(longText.c_str()), nullptr);
}

TEST(EpdSan, ListSortsBySanText) {
  legalSan("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // Reorders the current list itself, which currentSan then reads in order. Capitals come before
  // small letters in ASCII, so the four knight moves precede the sixteen pawn moves.
  EPDSANList();
  EXPECT_EQ(joined(currentSan()),
            "Na3 Nc3 Nf3 Nh3 a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4");
}

// Every legal move of the usual positions and of random games reads back
// from its SAN, and every piece and pawn move also from its long form.
TEST(EpdSan, RoundTripOverEveryLegalMove) {
  // A fixed seed makes the random games the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  int moves = 0;
  for (const char* fen : publishedPositions()) {
    legalSan(fen);
    for (int i = 0; i < EPDMoveCount(); ++i) {
      EPDMove* move = EPDMoveSlot(i);
      // The king-move form of castling needs epdSanCastling 4, which is not set below, so castling
      // has no long form here.
      if (EPDIsCastling(move->kind)) continue;
      char text[epdSanBufferSize];
      EPDSANEncodeOptions(move, text, withOptions({{epdSanFromFile, 1}, {epdSanFromRank, 1}}));
      // Pointers are compared, not texts: the reader must return this very entry of the list.
      EXPECT_EQ(EPDSANDecode(text), move) << fen << " " << text;
    }
  }
  for (int game = 0; game < 40; ++game) {
    // The 40 games start from the set positions in turn, beginning again from the first when these
    // run out.
    kitFromFen(publishedPositions()[static_cast<size_t>(game) % publishedPositions().size()]);
    for (int ply = 0; ply < 100; ++ply) {
      EPDGenerateLegal();
      const int count = EPDMoveCount();
      if (count == 0) break;
      for (int i = 0; i < count; ++i) {
        EPDMove* move = EPDMoveSlot(i);
        const std::string san = sanOf(move);
        ASSERT_EQ(EPDSANDecode(san.c_str()), move) << san;
        ++moves;
      }
      // The list must not be empty here, since count is the divisor; the break above ensures it.
      // All moves have been checked by now, because executing one changes the position they were
      // generated for.
      EPDExecute(EPDMoveSlot(static_cast<int>(random() % static_cast<unsigned>(count))));
      EPDClearStacks();
    }
  }
  // Keeps the test from passing on too little work. The counter covers the random games alone, not
  // the long forms checked before them.
  EXPECT_GT(moves, 50000);
}

}  // namespace
