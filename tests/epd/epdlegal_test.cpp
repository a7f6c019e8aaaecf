/*
 * Checks the kit's legal move list, its move flags and its position tests, first on hand-picked
 * positions and then against the engine's own generator. A position is loaded with kitFromFen into
 * shared state, and EPDGenerateLegal must run before flagsOf or EPDMoveAt reads the list. The
 * random-game test turns both generators' moves into the same coordinate text with an outcome
 * mark, so that the two lists can be sorted and compared as strings.
 */
#include <algorithm>
#include <random>

#include "board/board.h"
#include "board/edition.h"
#include "kit_fixture.h"

namespace {

// Flags of the legal move written `san` in the kit position.
int flagsOf(const std::string& san) {
  // The match is on the full text, so a checking or mating move must be given with its "+" or "#".
  for (int i = 0; i < EPDMoveCount(); ++i)
    if (sanOf(EPDMoveAt(i)) == san) return EPDMoveAt(i)->flags;
  // This records a failure without stopping the test; the 0 returned only lets the caller's
  // expression finish.
  ADD_FAILURE() << "no move " << san;
  return 0;
}

TEST(EpdLegal, MateStalemateAndCheckFlags) {
  // The queen on g6 already covers g7, g8 and h7, so a quiet king move stalemates. Qh7+ is only a
  // check because the king can take the unprotected queen, and Qg5 gives up h7.
  kitFromFen("7k/8/6Q1/8/8/8/8/K7 w - -");
  EPDGenerateLegal();
  for (const char* san : {"Kb1", "Ka2", "Kb2", "Qf7"}) EXPECT_TRUE(flagsOf(san) & epdFlagStalemate) << san;
  EXPECT_TRUE(flagsOf("Qf7") & epdFlagStalemateExtra);
  EXPECT_EQ(flagsOf("Qh7+") & (epdFlagCheck | epdFlagMate | epdFlagStalemate), epdFlagCheck);
  EXPECT_FALSE(flagsOf("Qg5") & epdFlagStalemate);

  kitFromFen("6k1/5ppp/8/8/8/8/8/R3K2R w KQ -");
  EPDGenerateLegal();
  EXPECT_EQ(flagsOf("Ra8#") & (epdFlagCheck | epdFlagMate), epdFlagCheck | epdFlagMate);
  const EPDMove* mate = EPDMateInOne();
  ASSERT_NE(mate, nullptr);
  EXPECT_EQ(sanOf(mate), "Ra8#");
  EXPECT_FALSE(EPDIsCheckmated());
  EXPECT_FALSE(EPDIsStalemated());
  kitFromFen("7k/8/8/8/8/8/8/K7 w - -");
  EXPECT_EQ(EPDMateInOne(), nullptr);
}

TEST(EpdLegal, MateTestsOnFinishedPositions) {
  kitFromFen("R5k1/5ppp/8/8/8/8/8/4K2R b K -");
  EXPECT_TRUE(EPDIsCheckmated());
  EXPECT_FALSE(EPDIsStalemated());
  kitFromFen("7k/5Q2/8/8/8/8/8/K7 b - -");
  EXPECT_TRUE(EPDIsStalemated());
  EXPECT_FALSE(EPDIsCheckmated());
  // In check with a way out: neither.
  kitFromFen("7k/8/8/8/8/8/8/K6R b - -");
  EXPECT_FALSE(EPDIsCheckmated());
  EXPECT_FALSE(EPDIsStalemated());
}

TEST(EpdLegal, DisambiguationFlags) {
  kitFromFen("k7/8/8/8/8/8/1N3N2/K7 w - -");
  EPDGenerateLegal();
  for (int i = 0; i < EPDMoveCount(); ++i) {
    const EPDMove* m = EPDMoveAt(i);
    // Squares count from a1 = 0 by file, then rank, so 19 is d3 and 3 is d1, the two squares both
    // knights reach. The file alone tells b2 from f2, so the rank flag must stay clear.
    const bool shared = EPDPieceKind(m->piece) == epdKnight && (m->to == 19 || m->to == 3);
    EXPECT_EQ(m->flags & (epdFlagFromFile | epdFlagFromRank), shared ? epdFlagFromFile : 0) << sanOf(m);
  }
  const std::string knights = legalSan("k7/8/8/8/8/8/1N3N2/K7 w - -");
  for (const char* san : {"Nbd3", "Nfd3", "Nbd1", "Nfd1", "Nc4", "Nh3"})
    EXPECT_NE(knights.find(san), std::string::npos) << san;
  // Rooks on one file need the rank; three queens need both.
  EXPECT_NE(legalSan("k7/8/8/8/R7/8/8/R3K3 w - -").find("R4a3"), std::string::npos);
  std::string queens = legalSan("8/2k5/8/8/7Q/8/8/K6Q w - -");
  EXPECT_NE(queens.find("Q4e1"), std::string::npos);
  EXPECT_NE(queens.find("Q1h2"), std::string::npos);
  // For e1, the queen on h4 shares its rank with e4 and its file with h1, so neither alone
  // identifies it.
  std::string three = legalSan("8/2k5/8/8/4Q2Q/8/8/K6Q w - -");
  EXPECT_NE(three.find("Qh4e1"), std::string::npos) << three;
}

TEST(EpdLegal, IllegalMoveIsReplacedByTheLastOne) {
  // The pawn on g2 attacks f1, so Kf1 has to be dropped. The last move of the list takes the freed
  // slot, which is why a pawn promotion stands between a rook move and a king move, and why
  // callers can't rely on generation order.
  kitFromFen("r3k2r/1P4P1/8/8/8/8/6p1/R3K2R w KQkq d6");
  EPDGenerateLegal();
  std::vector<std::string> san = currentSan();
  auto at = std::find(san.begin(), san.end(), "Rxa8+");
  ASSERT_NE(at, san.end());
  ASSERT_LT(at + 2, san.end());
  EXPECT_EQ(at[1], "gxh8=Q+");
  EXPECT_EQ(at[2], "Ke2");
  EXPECT_EQ(std::count(san.begin(), san.end(), "Kf1"), 0);
}

TEST(EpdLegal, InsufficientMaterial) {
  // A single minor piece on the whole board is insufficient. Two knights, or a bishop against a
  // knight, are not, because mate can still arise there even if it can't be forced.
  const std::pair<const char*, bool> cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - -", true},   {"4k3/8/8/8/8/8/8/4KN2 w - -", true},
      {"4k3/8/8/8/8/8/8/4KB2 w - -", true},  {"4kb2/8/8/8/8/8/8/4K3 w - -", true},
      {"4k3/8/8/8/8/8/8/3NKN2 w - -", false}, {"4k3/8/8/8/8/8/4P3/4K3 w - -", false},
      {"4kn2/8/8/8/8/8/8/4KB2 w - -", false}, {"4k3/8/8/8/8/8/8/4KR2 w - -", false},
  };
  for (const auto& [fen, insufficient] : cases) {
    kitFromFen(fen);
    EXPECT_EQ(EPDInsufficientMaterial(), insufficient) << fen;
  }
}

TEST(EpdLegal, PositionValidity) {
  // Promotions are bounded by the missing pawns: six pawns leave two, enough for a third queen and
  // one more piece, and seven leave one, enough for a third knight. An en passant square needs an
  // enemy pawn just passed by it, but no pawn able to capture.
  const std::pair<const char*, bool> cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true},
      {"4k3/8/8/8/8/8/8/4K3 w - -", true},
      {"4k3/8/8/8/8/8/8/8 w - -", false},                      // no White king
      {"4k3/8/8/8/8/8/8/3KK3 w - -", false},                    // two White kings
      {"4k2P/8/8/8/8/8/8/4K3 w - -", false},                    // pawn on rank 8
      {"4k3/8/8/8/8/8/8/p3K3 w - -", false},                    // pawn on rank 1
      {"4k3/8/8/8/8/8/8/4K3 w K -", false},                     // right without the rook
      {"4k3/8/8/8/8/8/8/4K2R w K -", true},
      {"4k2r/8/8/8/8/8/8/3K3R w k -", true},
      {"r3k3/8/8/8/8/8/8/R2K4 w Qq -", false},                  // the White king is not on e1
      {"4k3/8/8/8/8/8/8/4K3 w - d6", false},                    // no Black pawn below d6
      {"4k3/8/8/3p4/8/8/8/4K3 w - d6", true},
      {"4k3/8/3p4/3p4/8/8/8/4K3 w - d6", false},                // d6 occupied
      {"4k3/8/8/3p4/8/8/8/4K3 w - d3", false},                  // wrong rank for White to move
      {"4k3/8/8/8/3P4/8/8/4K3 b - d3", true},
      {"4k3/8/8/8/8/QQQ5/PPPPPP2/4K3 w - -", true},             // two spare promotions
      {"QQQ1k3/8/8/8/8/8/PPPPPPP1/4K3 w - -", false},
      {"NNN1k3/8/8/8/8/8/PPPPPPP1/4K3 w - -", true},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - -", false},             // nine pawns
      {"4k3/8/8/8/8/8/8/4K2r w - -", true},                     // the side to move may be in check
      {"4k3/4R3/8/8/8/8/8/4K3 w - -", false},                   // the side not to move is in check
      {"4k3/4R3/8/8/8/8/8/4K3 b - -", true},
  };
  for (const auto& [fen, valid] : cases) {
    kitFromFen(fen);
    EXPECT_EQ(EPDPositionValid(), valid) << fen;
  }
}

// What a move does to the other side: "#" mates, "+" checks, "=" stalemates.
std::string outcomeMark(bool check, bool noReply) {
  // The missing reply is tested first, so mate gives "#" alone and not "+" as well.
  if (noReply) return check ? "#" : "=";
  return check ? "+" : "";
}

// The engine's legal moves as from-to-promotion texts with their outcome
// marks, sorted.
std::vector<std::string> engineMoves(const std::string& fen) {
  EXPECT_TRUE(parseFen(&mainContext(), fen.c_str())) << fen;
  SearchContext* ctx = &mainContext();
  const int side = boardState.sideToMove;
  std::vector<Move> moves(kMaxMovesPerPosition), replies(kMaxMovesPerPosition);
  // The generator writes through a raw pointer, so the vector starts at full capacity and is cut
  // to the returned count afterwards.
  moves.resize(static_cast<size_t>(generateLegalMoves(ctx, 0, side, moves.data())));
  // Indexed by the engine's promotion code: 2 knight, 5 bishop, 6 rook, 7 queen. The zeros are
  // codes that yield no letter here.
  static const char promotionLetter[8] = {0, 0, 'n', 0, 0, 'b', 'r', 'q'};
  std::vector<std::string> texts;
  for (Move m : moves) {
    std::string t = {static_cast<char>('a' + (moveFrom(m) & 7)), static_cast<char>('1' + (moveFrom(m) >> 3)),
                     static_cast<char>('a' + (moveTo(m) & 7)), static_cast<char>('1' + (moveTo(m) >> 3))};
    if (movePromotion(m)) t += promotionLetter[movePromotion(m)];
    makeMove(ctx, 0, m, side);
    // Both questions concern the opponent and need the move on the board; it is taken back before
    // the next one is tried, so the engine ends on the parsed position.
    const bool check = kingAttacked(ctx, side ^ 1);
    const bool noReply = generateLegalMoves(ctx, 1, side ^ 1, replies.data()) == 0;
    unmakeMove(ctx, 0, m, side);
    texts.push_back(t + outcomeMark(check, noReply));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::string coordinatesOf(const EPDMove& m) {
  // The kit's promotion kinds run consecutively from epdPromoteKnight, so the difference indexes
  // this table, which is ordered differently from the engine's.
  static const char promotionLetter[4] = {'n', 'b', 'r', 'q'};
  std::string t = {static_cast<char>('a' + (m.from & 7)), static_cast<char>('1' + (m.from >> 3)),
                   static_cast<char>('a' + (m.to & 7)), static_cast<char>('1' + (m.to >> 3))};
  if (EPDIsPromotion(m.kind)) t += promotionLetter[m.kind - epdPromoteKnight];
  return t + outcomeMark(m.flags & epdFlagCheck, m.flags & (epdFlagMate | epdFlagStalemate));
}

// Random games from the usual positions: at every position the kit's legal
// list and the engine's must hold the same moves with the same check, mate
// and stalemate marks, and the kit's mate tests must agree with an empty
// engine list.
TEST(EpdLegal, SameMovesAsTheEngineOnRandomGames) {
  initBoardTables();
  ensureMainContext();
  edition = Edition::DeepTolvane7;
  // A fixed seed replays the same games on each run, so a failing position can be reproduced.
  std::mt19937 random(20261218);
  std::vector<std::string> starts(publishedPositions().begin(), publishedPositions().end());
  // Adds a start with an en passant capture, promotions for both sides and queenside castling
  // available at once.
  starts.push_back("4k3/1P6/8/3pP3/8/8/6p1/R3K2R w KQ d6 0 1");
  int positions = 0;
  for (int game = 0; game < 60; ++game) {
    kitFromFen(starts[static_cast<size_t>(game) % starts.size()]);
    for (int ply = 0; ply < 120; ++ply) {
      char* fields = EPDPositionText();
      // The kit's text has four fields; the two counters complete the FEN. It is copied before its
      // buffer is released.
      const std::string fen = std::string(fields) + " 0 1";
      EPDMemoryFree(fields);
      EPDGenerateLegal();
      std::vector<std::string> kit;
      for (int i = 0; i < EPDMoveCount(); ++i) kit.push_back(coordinatesOf(*EPDMoveAt(i)));
      const int count = EPDMoveCount();
      std::sort(kit.begin(), kit.end());
      ASSERT_EQ(kit, engineMoves(fen)) << fen;
      ++positions;
      if (count == 0) {
        // With no legal move, exactly one of the two tests must hold.
        EXPECT_NE(EPDIsCheckmated(), EPDIsStalemated()) << fen;
        // This relies on engineMoves having left the engine on this same position.
        EXPECT_EQ(EPDIsCheckmated(), kingAttacked(&mainContext(), boardState.sideToMove) != 0) << fen;
        break;
      }
      // A plain remainder keeps the choice the same across standard libraries, which a
      // distribution object would not guarantee. The count is nonzero here because the empty list
      // has already left the loop.
      EPDMove* move = EPDMoveSlot(static_cast<int>(random() % static_cast<unsigned>(count)));
      EPDExecute(move);
      EPDClearStacks();  // the new position is the root
      if (EPDInsufficientMaterial()) break;
    }
  }
  // Guards against games ending so early that little was compared; 60 games of 120 plies allow at
  // most 7200 positions.
  EXPECT_GT(positions, 2000);
}

}  // namespace
