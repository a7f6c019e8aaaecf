/*
 * Checks the PGN side of the EPD kit: movetext with its numbering and result, the tag roster, line
 * wrapping and the list of games. The kit holds one current position, so a game is built by
 * generating the legal moves, recording the chosen one and then executing it. Texts returned by
 * the kit have to be freed by the caller, which a small helper does after copying them.
 */
#include <random>

#include "kit_fixture.h"

namespace {

// Plays SAN moves in the kit, recording each in the game first.
void play(EPDGameRecord* game, std::initializer_list<const char*> moves) {
  for (const char* san : moves) {
    // The reader returns a move of the current list, so the list has to be rebuilt for the new
    // position before each decode.
    EPDGenerateLegal();
    EPDMove* move = EPDSANDecode(san);
    ASSERT_NE(move, nullptr) << san;
    EPDGameAppendPlayed(game, move);
    EPDExecute(move);
  }
}

// Copies the text and frees the kit's block, so the pointer passed in must not be used again.
std::string taken(char* text) {
  std::string s = text;
  EPDMemoryFree(text);
  return s;
}

TEST(EpdPgn, MovetextFromWhiteAndFromBlack) {
  kitFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EPDGameRecord* game = EPDNewGame();
  play(game, {"f3", "e5", "g4", "Qh4#"});
  EPDGameSetResult(game, epdBlackWins);
  EXPECT_EQ(taken(EPDGameMovetext(game)), "1. f3 e5 2. g4 Qh4# 0-1\n");
  // The played moves keep the position they were played in.
  EXPECT_EQ(game->firstPlayed->next->side, epdBlack);
  EXPECT_EQ(game->lastPlayed->fullmoveNumber, 2);
  // Square 59 is d8, counting from a1 as 0 (7 * 8 + 3). The queen still stands there because the
  // board was stored before Qh4# was executed.
  EXPECT_EQ(EPDPackedSquare(game->lastPlayed->board, 59), epdBlackQueen);
  EPDFreeGame(game);

  ensureKit();
  // Decoded here rather than through kitFromFen, which keeps four fields and would drop the fmvn
  // operation that sets the move number to 5.
  EPDRecord* record = EPDDecode("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - fmvn 5;");
  ASSERT_NE(record, nullptr);
  EPDLoadPosition(record);
  EPDFreeRecord(record);
  game = EPDNewGame();
  play(game, {"Nf6", "d4", "exd4"});
  EPDGameSetResult(game, epdDrawn);
  EXPECT_EQ(taken(EPDGameMovetext(game)), "5. ... Nf6 6. d4 exd4 1/2-1/2\n");
  EPDFreeGame(game);
}

TEST(EpdPgn, EmptyGameAndTags) {
  EPDGameRecord* game = EPDNewGame();
  EXPECT_EQ(EPDGameResult(game), epdUnknownResult);
  EXPECT_EQ(taken(EPDGamePGNText(game)),
            "[Event \"\"]\n[Site \"\"]\n[Date \"\"]\n[Round \"\"]\n[White \"\"]\n[Black \"\"]\n[Result \"\"]\n"
            "\n*\n\n");
  EXPECT_EQ(EPDTagIndex("Event"), 0);
  EXPECT_EQ(EPDTagIndex("Result"), 6);
  EXPECT_EQ(EPDTagIndex("event"), -1);
  EXPECT_STREQ(EPDTagName(3), "Round");
  EPDGameSetTagValue(game, EPDTagIndex("White"), "Tolvane");
  EXPECT_STREQ(EPDGameTagValue(game, 4), "Tolvane");

  // The operands are read as pairs of tag name and value. Foo is no roster tag, and "event"
  // differs in case, so "event y" must not overwrite Open. Site comes last without a value.
  EPDRecord* record = EPDDecode("4k3/8/8/8/8/8/8/4K3 w - - ptp Event Open Foo x Round 3 event y Site;");
  ASSERT_NE(record, nullptr);
  EPDGameSetTags(game, record);
  EPDFreeRecord(record);
  EXPECT_STREQ(EPDGameTagValue(game, 0), "Open");
  EXPECT_STREQ(EPDGameTagValue(game, 1), "");  // unpaired last operand
  EXPECT_STREQ(EPDGameTagValue(game, 3), "3");
  EPDGameSetTags(game, nullptr);
  EXPECT_EQ(taken(EPDSevenTagRosterText(game)).find("[Event \"Open\"]\n[Site \"\"]\n[Date \"\"]\n[Round \"3\"]\n"), 0u);
  EPDFreeGame(game);
}

TEST(EpdPgn, LongGameWrapsAtSeventyNine) {
  kitFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EPDGameRecord* game = EPDNewGame();
  std::mt19937 random(99);
  std::string flat;  // the movetext on one line
  int number = 1;
  for (int ply = 0; ply < 300; ++ply) {
    EPDGenerateLegal();
    if (EPDMoveCount() == 0) break;
    EPDMove* move = EPDMoveSlot(static_cast<int>(random() % static_cast<unsigned>(EPDMoveCount())));
    if (ply % 2 == 0) flat += std::to_string(number++) + ". ";
    flat += sanOf(move) + " ";
    EPDGameAppendPlayed(game, move);
    EPDExecute(move);
    EPDClearStacks();
  }
  flat += "*";
  const std::string text = taken(EPDGameMovetext(game));
  // The split below relies on this final newline: without it find would give npos, end + 1 would
  // wrap to 0 and the loop would start over for ever.
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_GT(lines.size(), 5u);
  std::string rejoined;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_LE(line.size(), 79u);
    EXPECT_FALSE(line.empty());
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    // A line is broken only when the next token would not fit.
    if (i + 1 < lines.size()) {
      const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
      // The 1 is the space between tokens. A line of 75 characters may end before a token of 4,
      // since 75 + 1 + 4 is 80.
      EXPECT_GT(line.size() + 1 + next.size(), 79u);
    }
    rejoined += (i ? " " : "") + line;
  }
  EXPECT_EQ(rejoined, flat);
  const std::string pgn = taken(EPDGamePGNText(game));
  EXPECT_EQ(pgn.substr(pgn.size() - text.size() - 1), text + "\n");
  EPDFreeGame(game);
}

TEST(EpdPgn, GameListOwnsItsGames) {
  ensureKit();
  // Ends the kit first so that games left by earlier tests cannot appear in the list.
  EPDKitTerm();
  EXPECT_EQ(EPDFirstGame(), nullptr);
  EPDGameRecord* only = EPDNewGame();
  EXPECT_EQ(EPDFirstGame(), only);
  EPDFreeGame(only);
  EXPECT_EQ(EPDFirstGame(), nullptr);
  EXPECT_EQ(EPDLastGame(), nullptr);
  EPDFreeGame(nullptr);
  EPDGameRecord* a = EPDNewGame();
  EPDGameRecord* b = EPDNewGame();
  EPDGameRecord* c = EPDNewGame();
  EPDFreeGame(b);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->previous, a);
  EPDFreeGame(a);
  EXPECT_EQ(EPDFirstGame(), c);
  EPDKitTerm();  // releases what is left
  EXPECT_EQ(EPDFirstGame(), nullptr);
}

}  // namespace
