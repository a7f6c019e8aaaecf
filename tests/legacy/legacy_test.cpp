// The oldest build's extras in the process: opening-line names from a
// small key and name file, the prompt, and the files written on quitting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "frontend/output.h"
#include "legacy/legacy.h"
#include "search/search.h"

namespace {

namespace fs = std::filesystem;

std::string output;
void capture(const char* text) { output += text; }

std::vector<std::string> fileLines(const char* name) {
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string fileText(const char* name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Legacy : ::testing::Test {
  fs::path previous, dir;
  void SetUp() override {
    installFrontEndState();
    initBoardTables();
    ensureMainContext();
    edition = Edition::Tolvane4;
    previous = fs::current_path();
    dir = fs::temp_directory_path() / ("tolvane-legacy-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    setProtocolWriter(capture);
    output.clear();
    game.nodebugMode = 0;
    game.xboardMode = 0;
    game.uciMode = 0;
    game.learningEnabled = 1;
    book.learnCount = 0;
    setStartPosition(mainContext().plyState[0]);
    boardState.sideToMove = kWhite;
    boardState.positionSnapshot = mainContext().pos;
    startGameHistory(&mainContext());
  }
  void TearDown() override {
    closeBookFiles();
    fs::current_path(previous);
    fs::remove_all(dir);
    edition = Edition::DeepTolvane7;
  }
  static uint32_t snapshotKey() {
    uint32_t k;
    bookPositionKey(&k);
    return k;
  }
  // A key file naming the snapshot with the given (from, to) pairs, and a
  // record of another key (a book file needs two records to be searched).
  static void writeKeys(const std::vector<std::pair<int, int>>& lines) {
    std::vector<BookRecord> records{{snapshotKey() ^ 0x5a5a5a5au, 1, 0, 0}};
    for (auto [from, to] : lines)
      records.push_back({snapshotKey(), static_cast<uint8_t>(from), static_cast<uint8_t>(to), 0});
    ASSERT_TRUE(writeBookFile("OPBKS.KEY", records));
  }
  static void writeNames(int count) {
    std::ofstream out("OPBKS.NAM");
    for (int i = 1; i <= count; ++i) out << "Line " << i << "\n";
  }
};

TEST_F(Legacy, OpeningLineNames) {
  struct Case {
    std::vector<std::pair<int, int>> records;
    int names;
    const char* printed;
  } cases[] = {
      {{{5, 0}}, 400, "Line 5\n"},
      {{{44, 1}}, 400, "Line 300\n"},
      {{{0, 0}}, 400, "Line 1\n"},  // 0 reads one line
      {{{44, 1}}, 299, ""},         // the names end before line 300
      {{{5, 0}, {6, 0}}, 400, ""},  // two records for the position
      {{}, 400, ""},                // no record
  };
  for (const Case& c : cases) {
    output.clear();
    writeKeys(c.records);
    writeNames(c.names);
    announceBookLine();
    EXPECT_EQ(output, c.printed) << "records " << c.records.size() << ", names " << c.names;
  }
}

TEST_F(Legacy, LongNameLinesAreReadInPieces) {
  writeKeys({{2, 0}});
  const std::string name78(78, 'a'), name100 = std::string(78, 'b') + "c" + std::string(21, 'd');
  {
    std::ofstream out("OPBKS.NAM");
    out << name78 << "\n" << name100 << "\nLast\n";
  }
  announceBookLine();
  EXPECT_EQ(output, name100.substr(0, 78) + "\n");  // 79 characters read, the 79th cut
  output.clear();
  writeKeys({{3, 0}});
  announceBookLine();  // line 3 is the rest of the long line
  EXPECT_EQ(output, std::string(21, 'd') + "\n");
  output.clear();
  writeKeys({{1, 0}});
  announceBookLine();
  EXPECT_EQ(output, name78 + "\n");
}

TEST_F(Legacy, BookStillProbesAfterTheLookUp) {
  // The book holds 1. e4 for the start position.
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {{snapshotKey(), 12, 28, 9}, {snapshotKey() ^ 1u, 1, 0, 0}}));
  openBookFiles();
  writeKeys({{1, 0}});
  writeNames(3);
  game.nodebugMode = 1;  // looked up, nothing printed
  announceBookLine();
  EXPECT_EQ(output, "");
  fs::remove("OPBKS.KEY");  // without a key file too
  announceBookLine();
  std::vector<Move> legal(kMaxMovesPerPosition);
  legal.resize(static_cast<size_t>(generateLegalMoves(&mainContext(), 0, kWhite, legal.data())));
  char move[16];
  ASSERT_EQ(pickBookMove(move, kWhite, legal.data(), static_cast<int>(legal.size())), 1);
  EXPECT_STREQ(move, "e2e4");
}

TEST_F(Legacy, SideToMovePrompt) {
  printMovePrompt();
  boardState.sideToMove = kBlack;
  printMovePrompt();
  EXPECT_EQ(output, "WHITE to move : BLACK to move : ");
  output.clear();
  game.xboardMode = 1;
  printMovePrompt();
  game.xboardMode = 0;
  game.nodebugMode = 1;
  printMovePrompt();
  EXPECT_EQ(output, "");
}

TEST_F(Legacy, SavedSettingsAndLearningFold) {
  settings.oldestSettings = {2, 5, 3, 1, 0, 1, 0, 1};
  std::strcpy(settings.tablebasePath, "/tables");
  settings.hashSetting = 15;
  settings.oldestSettings.tablebaseCache = 4194304;
  book.learnTable[0] = {0x80000001u, 12, 28, 2, 5, 1, -3};
  book.learnTable[1] = {7u, 6, 21, 0, 127, 0, static_cast<int8_t>(-128)};
  book.learnCount = 2;
  saveSession();
  EXPECT_EQ(fileText("tolvane.res"),
            "LANGUAGE 2\nINCREMENT 5\nOPTIME 3\nFISCHER 1\nBRONSTEIN 0\nLEARNING 1\nSOUND 1\nTB /tables\n"
            "HASH 15\nREVERSE 0\nPBRAIN 1\nTBCACHE 4194304\n");
  // Score 5 with -3 from this run gives 2, draws 2 and 1 give 3; 127 and
  // a change of -128 give -1.
  EXPECT_EQ(fileText("book.lrn"), "2\n-2147483647 12 28 2 3\n7 6 21 -1 0\n");

  // With learning off "book.lrn" stays as it was.
  game.learningEnabled = 0;
  book.learnTable[0].runScore = 10;
  saveSession();
  EXPECT_EQ(fileText("book.lrn"), "2\n-2147483647 12 28 2 3\n7 6 21 -1 0\n");
  EXPECT_EQ(fileLines("tolvane.res")[5], "LEARNING 0");
}

// "lastpos": the game's first position, one line for each half-move that
// stands on the board, and the clocks.
TEST_F(Legacy, LastPositionHoldsTheGameOnTheBoard) {
  auto fileLinesAfterSave = [] {
    saveSession();
    return fileLines("lastpos");
  };
  const char* start[] = {"6", "2", "5", "7", "3", "5", "2", "6"};
  auto expectBoard = [&](const std::vector<std::string>& lines) {
    ASSERT_GE(lines.size(), 64u);
    for (int f = 0; f < 8; ++f) {
      EXPECT_EQ(lines[f], start[f]);
      EXPECT_EQ(lines[56 + f], std::to_string(-std::stoi(start[f])));
      EXPECT_EQ(lines[8 + f], "1");
      EXPECT_EQ(lines[48 + f], "-1");
    }
  };
  game.periodMoves[0] = 40;
  game.periodTime[0] = 600;
  game.periodMoves[1] = 20;
  game.periodTime[1] = 300;
  game.periodTime[2] = 0;
  game.ownTime = 590;
  game.opponentTime = 580;
  game.movesToGo = 38;
  game.increment = 2;
  settings.oldestSettings.operatorTime = 3;
  game.lastSearch.targetMillis = 15000;  // milliseconds: the file holds tenths

  // 1. e4 e5 2. Nf3.
  SearchContext* ctx = &mainContext();
  auto play = [&](const char* text) {
    const int side = boardState.sideToMove;
    playRecordedMove(ctx, parseSanMove(ctx, text, 0, side, false), side);
    boardState.sideToMove = side ^ 1;
  };
  for (const char* m : {"e4", "e5", "Nf3"}) play(m);
  std::vector<std::string> lines = fileLinesAfterSave();
  ASSERT_EQ(lines.size(), 64u + 3 + 14);
  expectBoard(lines);
  EXPECT_EQ(lines[64], "        e4");
  EXPECT_EQ(lines[65], "        e5");
  EXPECT_EQ(lines[66], "       Nf3");
  const std::vector<std::string> clocks(lines.begin() + 67, lines.end());
  EXPECT_EQ(clocks, (std::vector<std::string>{"40", "600", "15", "590", "580", "38", "20", "300", "2", "0", "0", "3",
                                              "0", "150"}));
  // The side to move and the game stay as they are.
  EXPECT_EQ(boardState.sideToMove, kBlack);
  EXPECT_EQ(ctx->pos.board[21], kKnight);

  // A game set up with Black to move: its first position, the
  // placeholder of White's half-move, and a first period of no moves.
  ASSERT_TRUE(parseFen(ctx, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
  startGameHistory(ctx);
  play("e5");
  game.periodMoves[0] = 0;
  game.movesToGo = 0;
  lines = fileLinesAfterSave();
  ASSERT_EQ(lines.size(), 64u + 2 + 14);
  EXPECT_EQ(lines[12], "0");  // e2 is empty,
  EXPECT_EQ(lines[28], "1");  // the pawn is on e4,
  EXPECT_EQ(lines[52], "-1");  // and Black's on e7
  EXPECT_EQ(lines[64], "         -");
  EXPECT_EQ(lines[65], "        e5");
  EXPECT_EQ(lines[66 + 2], "0");  // no average without moves
  EXPECT_EQ(lines[66 + 5], "1");

  // A turn handed over between two moves of White; a move taken back is
  // no move of the game.
  setStartPosition(ctx->plyState[0]);
  boardState.sideToMove = kWhite;
  startGameHistory(ctx);
  play("e4");
  ASSERT_TRUE(handMoveTo(ctx, kWhite));
  play("d4");
  play("d5");
  ASSERT_EQ(takeBackHalfMoves(ctx, 1, "undo"), kHandled);
  lines = fileLinesAfterSave();
  ASSERT_EQ(lines.size(), 64u + 3 + 14);
  expectBoard(lines);
  EXPECT_EQ(lines[64], "        e4");
  EXPECT_EQ(lines[65], "         -");
  EXPECT_EQ(lines[66], "        d4");

  // A game of any length is written whole: the knights out and back 300
  // times, 1,200 half-moves, and 1.Nf3 again.
  setStartPosition(ctx->plyState[0]);
  boardState.sideToMove = kWhite;
  startGameHistory(ctx);
  for (int i = 0; i < 300; ++i)
    for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8"}) play(m);
  play("Nf3");
  lines = fileLinesAfterSave();
  ASSERT_EQ(lines.size(), 64u + 1201 + 14);
  EXPECT_EQ(lines[64 + 1199], "       Ng8");
  EXPECT_EQ(lines[64 + 1200], "       Nf3");

  // No move played: the board and the clocks only.
  setStartPosition(ctx->plyState[0]);
  boardState.sideToMove = kWhite;
  startGameHistory(ctx);
  lines = fileLinesAfterSave();
  ASSERT_EQ(lines.size(), 64u + 14);
  expectBoard(lines);
}

}  // namespace
