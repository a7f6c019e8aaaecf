/*
 * Pins fixed Zobrist keys and the generator's first draw, then checks what goes into a position's
 * hashKey and that different move orders reaching one position agree. The tests parse into
 * mainContext() but read the key through ctx, so both must be the same context.
 */
#include "board_fixture.h"

namespace {

TEST(Zobrist, FixedKeysAndFirstDraw) {
  // The first draw of a fresh generator: x[54] + x[23].
  AdditiveRandom saved = additiveRandom;
  // Makes the next draw seed afresh, whatever was drawn before; the saved copy then puts the
  // shared generator back.
  additiveRandom.randomSeedPending = 1;
  EXPECT_EQ(drawRandom(), 60494271u);
  additiveRandom = saved;

  initBoardTables();
  EXPECT_EQ(zobristWhitePawn[A1], 0x4890d6a4039b11bfULL);
  EXPECT_EQ(zobristBlackKing[H8], 0x9475361b15b45cd5ULL);
  EXPECT_EQ(zobristCastleWhiteShort, 0x557723689550b69bULL);
  EXPECT_EQ(zobristEnPassant[64], 0x0405077efb9de9e5ULL);
  // Entry 0 is zero, so XORing it in changes nothing; a1 can never be an en passant square.
  EXPECT_EQ(zobristEnPassant[0], 0u);
}

TEST(Zobrist, CastlingAndEnPassantKeys) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  uint64_t start = ctx->pos.hashKey;
  uint64_t pieces = 0;
  for (int s = 0; s < 64; ++s) {
    int c = ctx->pos.board[s];
    if (c) pieces ^= zobristPieceTable(c > 0 ? kWhite : kBlack, c > 0 ? c : -c)[s];
  }
  EXPECT_EQ(start, pieces);  // no castling key, no en passant key
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1"));
  // A castling key is XORed in when the right is missing, so full rights add nothing.
  EXPECT_EQ(ctx->pos.hashKey ^ start, zobristCastleWhiteShort ^ zobristCastleWhiteLong);

  // The same placement with and without an en passant square that no pawn
  // can use has one key.
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
  uint64_t withText = ctx->pos.hashKey;
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
  EXPECT_EQ(ctx->pos.hashKey, withText);
}

TEST(Zobrist, TranspositionsShareAKey) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  auto play = [&](std::initializer_list<const char*> moves) {
    // Each call restarts from the initial position, so the two calls compared may run in either
    // order.
    setStartPosition(ctx->plyState[0]);
    int side = kWhite;
    for (const char* text : moves) {
      Move m = parseSanMove(ctx, text, 0, side, false);
      // ASSERT_NE would not compile here, as it returns void and this lambda returns a key.
      EXPECT_NE(m, 0u) << text;
      playGameMove(ctx, m, side);
      side ^= 1;
    }
    return ctx->pos.hashKey;
  };
  EXPECT_EQ(play({"Nf3", "Nf6", "Nc3", "Nc6"}), play({"Nc3", "Nc6", "Nf3", "Nf6"}));
  EXPECT_EQ(play({"Nf3", "Nf6", "Ng1"}), play({"Nc3", "Nf6", "Nb1"}));
}

}  // namespace
