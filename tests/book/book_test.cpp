#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frontend/game_state.h"
#include "frontend/settings.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory: the books and "book.lrn" live in
// the current directory.
struct BookTest : ::testing::Test {
  fs::path previous, dir;
  void SetUp() override {
    initBoardTables();
    ensureMainContext();
    installFrontEndState();
    edition = Edition::DeepTolvane7;
    previous = fs::current_path();
    dir = fs::temp_directory_path() / ("tolvane-book-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    std::strcpy(settings.bookPath, ".\\");
    game.learningEnabled = 1;
    game.uciMode = 0;
    book.learnCount = 0;
    book.playedBookCount = 0;
  }
  void TearDown() override {
    closeBookFiles();
    fs::current_path(previous);
    fs::remove_all(dir);
  }

  // Sets the game position (and its snapshot) from FEN.
  void position(const char* fen) {
    ASSERT_TRUE(parseFen(&mainContext(), fen)) << fen;
    boardState.positionSnapshot = mainContext().pos;
  }
  uint32_t key() {
    uint32_t k;
    bookPositionKey(&k);
    return k;
  }
  std::vector<Move> legal() {
    std::vector<Move> moves(kMaxMovesPerPosition);
    moves.resize(static_cast<size_t>(generateLegalMoves(&mainContext(), 0, boardState.sideToMove, moves.data())));
    return moves;
  }
  std::string pick() {
    std::vector<Move> moves = legal();
    char out[8];
    pickBookMove(out, boardState.sideToMove, moves.data(), static_cast<int>(moves.size()));
    return out;
  }
  static BookRecord record(uint32_t key, int from, int to, int weight) {
    return {key, static_cast<uint8_t>(from), static_cast<uint8_t>(to), static_cast<uint8_t>(weight)};
  }
  // A filler record far from every key used, so that a book has at least
  // two records.
  static BookRecord filler() { return record(0xfffffff0u, 0, 1, 5); }
};

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(BookTest, KeysAgreeWithAnIndependentCrc) {
  // Values from the standard CRC-32 of the key bytes, without its final
  // complement.
  position(kStart);
  EXPECT_EQ(key(), 0x808483f9u);
  position("8/pnbrqk2/8/8/8/8/PNBRQK2/8 w - - 0 1");
  EXPECT_EQ(key(), 0xbc78e011u);
  int8_t empty[64] = {};
  EXPECT_EQ(bookKey(empty), 0xd5efbe9eu);
  // Side to move, castling and en passant are not part of the key.
  position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - - 0 1");
  EXPECT_EQ(key(), 0x808483f9u);
}

TEST_F(BookTest, RecordsAreSevenBytesLittleEndian) {
  uint8_t bytes[kBookRecordSize];
  encodeBookRecord(record(0x89abcdefu, 12, 28, 0x47), bytes);
  const uint8_t expected[] = {0xef, 0xcd, 0xab, 0x89, 12, 28, 0x47};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
  BookRecord back = decodeBookRecord(bytes);
  EXPECT_EQ(back.key, 0x89abcdefu);
  EXPECT_EQ(back.weight, 0x47);
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(2, 0, 1, 1), record(1, 0, 1, 1)}));
  EXPECT_EQ(fs::file_size("OPBKS.DAT"), 14u);
}

TEST_F(BookTest, EveryKeyOfALargeBookIsFound) {
  std::mt19937 random(99);
  std::set<uint32_t> keys;
  while (keys.size() < 3000) keys.insert(random());
  keys.insert(0x80000000u);
  keys.insert(0xffffffffu);
  std::vector<BookRecord> records;
  for (uint32_t k : keys) records.push_back(record(k, 12, 28, 5));
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", records));
  openBookFiles();
  int index;
  for (uint32_t k : keys) {
    findBookRecords(k, book.bookMoves, &index);
    ASSERT_EQ(book.bookMoveCount, 1) << k;
    ASSERT_EQ(book.bookMoves[1].key, k);
  }
  int absent = 0;
  for (int i = 0; i < 3000; ++i) {
    uint32_t k = random();
    if (keys.count(k)) continue;
    findBookRecords(k, book.bookMoves, &index);
    ASSERT_EQ(book.bookMoveCount, 0) << k;
    ++absent;
  }
  EXPECT_GT(absent, 2900);
}

TEST_F(BookTest, TinyBooksYieldNothing) {
  position(kStart);
  openBookFiles();  // no file at all
  EXPECT_EQ(pick(), "X");
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), E2, E4, 9)}));
  openBookFiles();
  EXPECT_EQ(pick(), "X");  // a single record is no book
  int index = -1;
  findBookRecords(key(), book.bookMoves, &index);
  EXPECT_EQ(index, 0);
}

TEST_F(BookTest, OnlyLegalMovesOfTheTopClassesAreChosen) {
  position(kStart);
  // e2e5 is no legal move; d2d4 class 9, c2c4 class 7 (pruned away by 9).
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), E2, E5, 9), record(key(), D2, D4, 9),
                                          record(key(), C2, C4, 7), filler()}));
  openBookFiles();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(pick(), "d2d4");
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), G1, F3, 5), record(key(), B1, C3, 2), filler()}));
  openBookFiles();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(pick(), "g1f3");
  // Flag bits are masked off; a class above 9 weighs nothing.
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), G1, F3, 0x80 | 3), record(key(), B1, C3, 12), filler()}));
  openBookFiles();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(pick(), "g1f3");
}

TEST_F(BookTest, WeightedDrawWalksTheMovesInOrder) {
  position(kStart);
  // Classes 3, 2, 1: weights 8, 4, 1 (total 13).
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), B1, C3, 1), record(key(), E2, E4, 3),
                                          record(key(), D2, D4, 2), filler()}));
  openBookFiles();
  for (int i = 0; i < 60; ++i) {
    AdditiveRandom saved = additiveRandom;
    uint32_t r = drawRandom() % 13 + 1;
    additiveRandom = saved;
    const char* expected = r <= 8 ? "e2e4" : r <= 12 ? "d2d4" : "b1c3";
    ASSERT_EQ(pick(), expected) << r;
  }
}

TEST_F(BookTest, FlippedLookupMirrorsTheMoveOnce) {
  // The book stores Black's reply c7c5 after 1.e4.  The colour-reversed
  // position (White to move after a lone 1...e5) is found through the
  // flipped board and gets the mirrored move c2c4.
  position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), C7, C5, 9), filler()}));
  openBookFiles();
  EXPECT_EQ(pick(), "c7c5");
  position("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(pick(), "c2c4");
}

TEST_F(BookTest, UserBookIsAskedFirst) {
  position(kStart);
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), D2, D4, 9), filler()}));
  ASSERT_TRUE(writeBookFile("USERBOOK.DAT", {record(key(), E2, E4, 9), filler()}));
  openBookFiles();
  EXPECT_TRUE(book.userBookPresent);
  EXPECT_EQ(pick(), "e2e4");
  // Nothing legal in the user book: the main book answers.
  ASSERT_TRUE(writeBookFile("USERBOOK.DAT", {record(key(), E2, E5, 9), filler()}));
  EXPECT_EQ(pick(), "d2d4");
  // The main book is current again for the weight edit.
  book.bookEditRecord = record(0, D2, D4, 3);
  EXPECT_EQ(setBookMoveWeight(), WeightEdit::Written);
}

TEST_F(BookTest, LearningPromotesAndDemotes) {
  position(kStart);
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), E2, E4, 9), record(key(), D2, D4, 5), filler()}));
  openBookFiles();
  // d2d4 won before and rises to class 9; e2e4 lost three times and drops
  // to 4, below the 9, so it is pruned.
  book.learnTable[0] = LearnEntry{key(), D2, D4, 0, 1, 0, 0};
  book.learnTable[1] = LearnEntry{key(), E2, E4, 0, -3, 0, 0};
  book.learnCount = 2;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(pick(), "d2d4");
  game.learningEnabled = 0;
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.insert(pick());
  EXPECT_EQ(seen, (std::set<std::string>{"e2e4"}));
}

TEST_F(BookTest, LearningSequencesAndCaps) {
  struct Step {
    int finalScore;
    int score, draws;  // after the update
  } steps[] = {{0, 0, 1}, {100, 0, 2}, {-2999, 0, 3}, {3000, 1, 0}, {5000, 2, 0}, {-3000, -1, 0}, {-4000, -2, 0}};
  recordPlayedBookMove(0x12345678u, E2, E4);
  for (const Step& s : steps) {
    game.finalScore = s.finalScore;
    updateBookLearning();
    ASSERT_EQ(book.learnCount, 1);
    EXPECT_EQ(book.learnTable[0].score, s.score) << s.finalScore;
    EXPECT_EQ(book.learnTable[0].draws, s.draws) << s.finalScore;
  }
  game.finalScore = -5000;
  for (int i = 0; i < 300; ++i) updateBookLearning();
  EXPECT_EQ(book.learnTable[0].score, -128);
  game.finalScore = 0;
  for (int i = 0; i < 300; ++i) updateBookLearning();
  EXPECT_EQ(book.learnTable[0].draws, 127);
  // A move played twice in one game counts twice.
  book.learnCount = 0;
  book.playedBookCount = 0;
  recordPlayedBookMove(7, A2, A3);
  recordPlayedBookMove(7, A2, A3);
  game.finalScore = 4000;
  updateBookLearning();
  EXPECT_EQ(book.learnTable[0].score, 2);
  // A full table is still updated but gains no entry.
  book.learnCount = kLearnTableSize;
  book.playedBookCount = 0;
  recordPlayedBookMove(8, B2, B3);
  recordPlayedBookMove(7, A2, A3);
  updateBookLearning();
  EXPECT_EQ(book.learnCount, kLearnTableSize);
  EXPECT_EQ(book.learnTable[0].score, 3);
  for (int i = 0; i < 400; ++i) recordPlayedBookMove(9, C2, C3);
  EXPECT_EQ(book.playedBookCount, kMaxPlayedBookMoves);
}

TEST_F(BookTest, LearnFileRoundTrip) {
  book.learnTable[0] = LearnEntry{0x80000001u, E2, E4, 3, 0, 0, 0};
  book.learnTable[1] = LearnEntry{42, G1, F3, 0, -5, 0, 0};
  book.learnCount = 2;
  saveBookLearning();
  std::ifstream in("book.lrn");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "2\n-2147483647 12 28 0 3\n42 6 21 -5 0\n");
  book.learnCount = 0;
  loadBookLearning();
  ASSERT_EQ(book.learnCount, 2);
  EXPECT_EQ(book.learnTable[0].key, 0x80000001u);
  EXPECT_EQ(book.learnTable[0].draws, 3);
  EXPECT_EQ(book.learnTable[1].score, -5);
  // Learning off: nothing is written, but the file still loads at start.
  game.learningEnabled = 0;
  book.learnCount = 0;
  saveBookLearning();
  loadBookLearning();
  EXPECT_EQ(book.learnCount, 2);
  clearBookLearning();
  std::ifstream cleared("book.lrn");
  std::string line;
  std::getline(cleared, line);
  EXPECT_EQ(line, "0");
  EXPECT_EQ(book.learnCount, 0);
  // A damaged line is skipped and the rest still read; the file, not read
  // whole, is then never rewritten from the table.
  std::ofstream("book.lrn") << "3\n1 2 3 4 5\nbad\n6 7 8 9 10\n";
  loadBookLearning();
  EXPECT_EQ(book.learnCount, 2);
  EXPECT_EQ(book.learnTable[1].to, 8);
  EXPECT_FALSE(book.learnFileReadWhole);
}

TEST_F(BookTest, WeightEditRewritesExactlyOneRecord) {
  position(kStart);
  ASSERT_TRUE(writeBookFile("OPBKS.DAT", {record(key(), E2, E4, 5), record(key(), D2, D4, 'X'), filler()}));
  auto bytes = [] {
    std::ifstream in("OPBKS.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  openBookFiles();
  std::string before = bytes();
  book.bookEditRecord = record(0, E2, E4, 8);
  ASSERT_EQ(setBookMoveWeight(), WeightEdit::Written);
  std::string after = bytes();
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  EXPECT_EQ(changed, 1);  // the weight byte only
  book.bookEditRecord = record(0, D2, D4, 2);
  ASSERT_EQ(setBookMoveWeight(), WeightEdit::Written);
  EXPECT_EQ(static_cast<uint8_t>(bytes()[kBookRecordSize * 1 + 6]), 2 | 0x10);  // the old byte was "X"
  book.bookEditRecord = record(0, C2, C4, 2);  // no such record
  std::string unchanged = bytes();
  EXPECT_EQ(setBookMoveWeight(), WeightEdit::NotFound);
  EXPECT_EQ(bytes(), unchanged);
  // A book that cannot be written is still read.
  closeBookFiles();
  fs::permissions("OPBKS.DAT", fs::perms::owner_read);
  openBookFiles();
  if (::geteuid() != 0) {  // root may write anyway
    EXPECT_TRUE(book.bookReadOnly);
    book.bookEditRecord = record(0, E2, E4, 1);
    EXPECT_EQ(setBookMoveWeight(), WeightEdit::NotWritten);
  }
  EXPECT_EQ(pick(), "e2e4");
}

}  // namespace
