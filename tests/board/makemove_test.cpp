/*
 * Plays moves on the main context and takes them back, comparing squares, material, castling
 * rights, clocks and hash keys with values worked out by hand or with known perft counts. A
 * position is parsed into ply 0; makeMove at ply n leaves the new state in plyState[n + 1], and
 * unmakeMove needs the same ply, move and side, newest move first. The last two tests go through
 * playGameMove instead, which keeps the state at ply 0 and records the game's keys. The tests
 * share one context and the global edition, so each begins with boardFromFen.
 */
#include <cstring>

#include "board/perft.h"
#include "board_fixture.h"

namespace {

// Perft that checks after every make that the incremental fields agree
// with the board, and after every unmake that the position, the ply state
// and both keys are restored byte for byte.
uint64_t checkedPerft(SearchContext* ctx, int ply, int side, int depth) {
  // A leaf counts as one, so the total is the number of legal move sequences of exactly this
  // length.
  if (depth == 0) return 1;
  Move* first = ctx->moveStack + ctx->moveListStart[ply];
  Move* last = generateAllMoves(ctx, ply, side, first);
  // The next ply's list starts where this one ends. The recursive call reads this index, and a
  // stale one could let it overwrite moves still to be tried here.
  ctx->moveListStart[ply + 1] = static_cast<int32_t>(last - ctx->moveStack);
  uint64_t total = 0;
  Position before = ctx->pos;
  PlyState state = ctx->plyState[ply];
  for (Move* m = first; m < last; ++m) {
    makeMove(ctx, ply, *m, side);
    EXPECT_TRUE(boardConsistentAt(ctx, ply + 1)) << formatCoordinateMove(*m);
    // Generated moves may leave the mover's own king attacked. They are made, checked for
    // consistency and unmade like the others, but not counted or searched deeper.
    if (!kingAttacked(ctx, side)) total += checkedPerft(ctx, ply + 1, side ^ 1, depth - 1);
    unmakeMove(ctx, ply, *m, side);
    // Stops at the first mismatch, because the remaining moves would start from a damaged board.
    // ADD_FAILURE with a return is used since gtest's ASSERT macros do not compile in a function
    // that returns a value.
    if (!positionsEqual(before, ctx->pos) ||
        std::memcmp(&state, &ctx->plyState[ply], sizeof(PlyState)) != 0) {
      ADD_FAILURE() << "unmake of " << formatCoordinateMove(*m) << " in " << formatFen(ctx, side);
      return 0;
    }
  }
  return total;
}

TEST(MakeUnmake, PublishedPerftCountsWithExactRestore) {
  // The position is an index into publishedPositions(): {0, 4, 197281} is the start position
  // searched four plies deep.
  struct Case {
    int position;
    int depth;
    uint64_t count;
  } cases[] = {{0, 4, 197281}, {1, 3, 97862}, {2, 5, 674624}, {3, 4, 422333}, {4, 3, 62379}, {5, 3, 89890}};
  for (const auto& c : cases) {
    SearchContext* ctx = boardFromFen(publishedPositions()[c.position]);
    EXPECT_EQ(checkedPerft(ctx, 0, boardState.sideToMove, c.depth), c.count) << publishedPositions()[c.position];
  }
}

TEST(MakeUnmake, EnPassantSquareOnlyBesideAnEnemyPawn) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  uint64_t key = ctx->pos.hashKey;
  Move e4 = makeMoveWord(E2, E4, kPawn);
  makeMove(ctx, 0, e4, kWhite);
  EXPECT_EQ(ctx->plyState[1].enPassantSquare, 0);
  // Only the two pawn squares change the key, so the side to move has no term in it.
  EXPECT_EQ(ctx->pos.hashKey, key ^ zobristWhitePawn[E2] ^ zobristWhitePawn[E4]);
  unmakeMove(ctx, 0, e4, kWhite);

  // The black pawn on d4 can take on e3, so the same e2e4 now sets the square and adds its key
  // term.
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  key = ctx->pos.hashKey;
  makeMove(ctx, 0, e4, kWhite);
  EXPECT_EQ(ctx->plyState[1].enPassantSquare, E3);
  EXPECT_EQ(ctx->pos.hashKey, key ^ zobristWhitePawn[E2] ^ zobristWhitePawn[E4] ^ zobristEnPassant[E3]);
  // The capture removes the pawn behind the target square.
  Move capture = makeMoveWord(D4, E3, kPawn, kPawn);
  // The move word names a captured pawn although e3 is empty; the pawn comes off e4. Material is
  // White minus Black, level before, so losing one pawn gives -1000.
  makeMove(ctx, 1, capture, kBlack);
  EXPECT_EQ(ctx->pos.board[E4], 0);
  EXPECT_EQ(ctx->pos.board[E3], -kPawn);
  EXPECT_EQ(ctx->pos.material, -1000);
  EXPECT_TRUE(boardConsistentAt(ctx, 2));
  unmakeMove(ctx, 1, capture, kBlack);
  unmakeMove(ctx, 0, e4, kWhite);
  EXPECT_TRUE(boardConsistent(ctx));
}

TEST(MakeUnmake, CastlingRightsAndTheirKeys) {
  SearchContext* ctx = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  uint64_t key = ctx->pos.hashKey;
  makeMove(ctx, 0, kCastleWhiteShort, kWhite);
  EXPECT_EQ(ctx->plyState[1].whiteCastling, kCastled);
  EXPECT_EQ(ctx->pos.board[F1], kRook);
  EXPECT_EQ(ctx->pos.board[H1], 0);
  // Castling removes the terms of both rights at once, besides moving king and rook.
  EXPECT_EQ(ctx->pos.hashKey, key ^ zobristCastleWhiteShort ^ zobristCastleWhiteLong ^ zobristWhiteKing[E1] ^
                                  zobristWhiteKing[G1] ^ zobristWhiteRook[H1] ^ zobristWhiteRook[F1]);
  unmakeMove(ctx, 0, kCastleWhiteShort, kWhite);

  Move rookH1 = makeMoveWord(H1, H2, kRook);
  makeMove(ctx, 0, rookH1, kWhite);
  EXPECT_EQ(ctx->plyState[1].whiteCastling, kCastleLong);
  // Leaving h1 gives up the short right alone, so the long right's term stays in the key.
  EXPECT_EQ(ctx->pos.hashKey, key ^ zobristCastleWhiteShort ^ zobristWhiteRook[H1] ^ zobristWhiteRook[H2]);
  Move blackMove = makeMoveWord(H8, H7, kRook);
  makeMove(ctx, 1, blackMove, kBlack);
  Move rookA1 = makeMoveWord(A1, A2, kRook);
  makeMove(ctx, 2, rookA1, kWhite);
  EXPECT_EQ(ctx->plyState[3].whiteCastling, 0);
  unmakeMove(ctx, 2, rookA1, kWhite);
  unmakeMove(ctx, 1, blackMove, kBlack);
  unmakeMove(ctx, 0, rookH1, kWhite);

  // Taking the rook on a8 takes Black's queen-side right.
  Move takeA8 = makeMoveWord(A1, A8, kRook, kRook);
  // The rook also leaves a1, so this single move costs each side its long right.
  makeMove(ctx, 0, takeA8, kWhite);
  EXPECT_EQ(ctx->plyState[1].blackCastling, kCastleShort);
  EXPECT_EQ(ctx->plyState[1].whiteCastling, kCastleShort);
  EXPECT_TRUE(boardConsistentAt(ctx, 1));
  unmakeMove(ctx, 0, takeA8, kWhite);
  EXPECT_EQ(ctx->pos.hashKey, key);
}

TEST(MakeUnmake, SliderUnionsAndPromotionMaterial) {
  SearchContext* ctx = boardFromFen("1r2k3/P7/8/8/3q4/8/1B6/4K3 w - - 0 1");
  Move bxd4 = makeMoveWord(B2, D4, kBishop, kQueen);
  makeMove(ctx, 0, bxd4, kWhite);
  // The captured queen and the arriving bishop share the d4 bit of this union. Clearing the queen
  // after placing the bishop would lose it.
  EXPECT_TRUE(ctx->pos.bishopsQueens & squareBit[D4]);
  EXPECT_FALSE(ctx->pos.rooksQueens & squareBit[D4]);
  EXPECT_TRUE(boardConsistentAt(ctx, 1));
  unmakeMove(ctx, 0, bxd4, kWhite);

  int material = ctx->pos.material;
  Move axb8n = makeMoveWord(A7, B8, kPawn, kRook, kKnight);
  makeMove(ctx, 0, axb8n, kWhite);
  // The pawn goes (-1000), a knight appears (+3500) and Black's rook is gone (+5500), 8000 in all.
  // The units are the bishop's 3 and the new knight's 3.
  EXPECT_EQ(ctx->pos.material - material, -1000 + 3500 + 5500);
  EXPECT_EQ(ctx->pos.whitePieceUnits, 3 + 3);
  EXPECT_EQ(ctx->plyState[1].halfmoveClock, 0);
  EXPECT_TRUE(boardConsistentAt(ctx, 1));
  unmakeMove(ctx, 0, axb8n, kWhite);
  EXPECT_TRUE(boardConsistent(ctx));
}

TEST(MakeUnmake, NullMoveAndClocks) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
  uint64_t key = ctx->pos.hashKey, pawns = ctx->pos.pawnKey;
  // Set by hand, since parseFen leaves the clock at zero whatever the FEN says.
  ctx->plyState[0].halfmoveClock = 254;
  // Move 0 is the null move: it drops the en passant square with its key term and still advances
  // the clock.
  makeMove(ctx, 0, 0, kWhite);
  EXPECT_EQ(ctx->plyState[1].enPassantSquare, 0);
  EXPECT_EQ(ctx->plyState[1].halfmoveClock, 255);
  EXPECT_EQ(ctx->pos.hashKey, key ^ zobristEnPassant[D6]);
  makeMove(ctx, 1, 0, kBlack);
  EXPECT_EQ(ctx->plyState[2].halfmoveClock, 255);  // saturates
  unmakeMove(ctx, 1, 0, kBlack);
  unmakeMove(ctx, 0, 0, kWhite);
  EXPECT_EQ(ctx->pos.hashKey, key);
  EXPECT_EQ(ctx->pos.pawnKey, pawns);
}

TEST(MakeUnmake, GameKeys) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  playGameMove(ctx, makeMoveWord(E2, E4, kPawn), kWhite);
  // gameKeyCount is the index of the newest key, -1 when there is none, so one move gives 0.
  EXPECT_EQ(ctx->gameKeyCount, 0);
  EXPECT_EQ(ctx->gameKeys[0], ctx->pos.hashKey);
  playGameMove(ctx, makeMoveWord(G8, F6, kKnight), kBlack);
  EXPECT_EQ(ctx->gameKeyCount, 1);
  EXPECT_TRUE(boardConsistent(ctx));

  // Knights shuffling for ever: the list never outgrows its window, and
  // the newest key is always last.
  for (int i = 0; i < 1000; ++i) {
    int side = i % 2 ? kBlack : kWhite;
    // Four plies bring the knights back: g1f3, f6g8, f3g1, g8f6. Nothing irreversible is played,
    // so the clock climbs to its ceiling.
    Move m = side == kWhite ? (i % 4 == 0 ? makeMoveWord(G1, F3, kKnight) : makeMoveWord(F3, G1, kKnight))
                            : (i % 4 == 1 ? makeMoveWord(F6, G8, kKnight) : makeMoveWord(G8, F6, kKnight));
    playGameMove(ctx, m, side);
    ASSERT_LT(ctx->gameKeyCount, kGameKeyWindow);
    ASSERT_EQ(ctx->gameKeys[ctx->gameKeyCount], ctx->pos.hashKey);
  }
  EXPECT_EQ(ctx->plyState[0].halfmoveClock, 255);
}

TEST(MakeUnmake, OlderEditionsKeepOneKeyListPerSide) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Must follow boardFromFen, which sets the edition itself.
  edition = Edition::Tolvane4;
  playGameMove(ctx, makeMoveWord(G1, F3, kKnight), kWhite);
  uint64_t afterWhite = ctx->pos.hashKey;
  playGameMove(ctx, makeMoveWord(G8, F6, kKnight), kBlack);
  EXPECT_EQ(ctx->sideGameKeyCount[kWhite], 0);
  EXPECT_EQ(ctx->sideGameKeyCount[kBlack], 0);
  EXPECT_EQ(ctx->sideGameKeys[kWhite][0], afterWhite);
  EXPECT_EQ(ctx->sideGameKeys[kBlack][0], ctx->pos.hashKey);
  // A pawn move empties both lists before White's new key is stored: White's index is 0 again and
  // Black's is -1.
  playGameMove(ctx, makeMoveWord(E2, E4, kPawn), kWhite);
  EXPECT_EQ(ctx->sideGameKeyCount[kWhite], 0);
  EXPECT_EQ(ctx->sideGameKeyCount[kBlack], -1);
  // The edition is global and would otherwise stay changed after this test.
  edition = Edition::DeepTolvane7;
}

}  // namespace
