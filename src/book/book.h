// Opening books and book learning.  Two books of 7-byte records sorted by
// a 32-bit key of the board: the optional user book "USERBOOK.DAT" in the
// current directory, asked first, and the main book "OPBKS.DAT" in the book
// directory.  Learning remembers how the book moves the engine played have
// fared, in memory and in "book.lrn".
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/types.h"

struct Position;
struct SearchContext;

// One record as stored: key (little-endian), from, to, weight byte (low 6
// bits the weight class 0-9, high 2 bits flags).
struct BookRecord {
  uint32_t key;
  uint8_t from;
  uint8_t to;
  uint8_t weight;
};
constexpr int kBookRecordSize = 7;
void encodeBookRecord(const BookRecord& record, uint8_t out[kBookRecordSize]);
BookRecord decodeBookRecord(const uint8_t in[kBookRecordSize]);

// A found record with its flag bits masked off.
using BookMove = BookRecord;
constexpr int kMaxBookMoves = 50;

// The key of a board: reflected CRC-32 over one byte per square.
uint32_t bookKey(const int8_t board[64]);
// The key of positionSnapshot.
void bookPositionKey(uint32_t* keyOut);

// Opens the books (start-up and "bookpath").
void openBookFiles();
void closeBookFiles();
// Makes another file of book records the current book file (opened for
// reading and writing where it can be); false when it cannot be opened,
// and then there is no current file.
bool useBookFile(const char* path);
// Opens the main book again as the current book file.
void reopenMainBook();
// Fills bookMoves from the current book file; *index receives the record
// found or last examined (0 when the file has no records to search).
void findBookRecords(uint32_t key, BookMove* out, int* index);
// Chooses a book move for `side` among the legal moves given (the root move
// list); out gets four characters, or "X" when the books offer no legal
// move.  Returns 1 when a move was chosen.
int pickBookMove(char* out, int side, const Move* legalMoves, int legalCount);
// The same among the root move list of ctx (built for `side` just before),
// the learning's preferences left out: the search and the game loop ask
// the book so at the root.
int pickBookMove(const SearchContext* ctx, char* out, int side);
// Shows the book moves of the game position (console and WinBoard only):
// the list of their SAN and weight classes ("Nf3 5, e4 9") goes to
// bookInputs.showMoves.
void showBookMoves(const Move* legalMoves, int legalCount);
// The same for sideToMove's legal moves in the main context.
void showBookMoves();

// Learning.
struct LearnEntry {
  uint32_t key;
  uint8_t from;
  uint8_t to;
  uint8_t draws;   // 0-127
  int8_t score;    // -128-127
  uint8_t runDraws;  // draws added in this run (the oldest build's session file)
  int8_t runScore;   // score change of this run
};
constexpr int kLearnTableSize = 50000;
// The most of "book.lrn" that is read: well above a full table's lines.
constexpr size_t kMaxLearnFileBytes = 4 << 20;

struct PlayedBookMove {
  uint32_t key;
  uint8_t from;
  uint8_t to;
};
constexpr int kMaxPlayedBookMoves = 300;

// The books' state: the moves found, the chosen move, the learning table
// and the book moves played in this game.
struct BookState {
  BookMove bookMoves[kMaxBookMoves + 1] = {};  // slots 1..bookMoveCount; 0 is scratch
  int bookMoveCount = 0;
  int userBookPresent = 0;
  // The current book file and its name.
  std::FILE* bookFile = nullptr;
  std::string bookFilePath;
  // True when the current book file opened for reading only.
  int bookReadOnly = 0;
  // The engine plays from its books (UCI "OwnBook"); off, no book move is
  // chosen.
  int32_t ownBookEnabled = 1;

  LearnEntry learnTable[kLearnTableSize] = {};
  int learnCount = 0;
  // False when "book.lrn" could not be read whole (a bad line, more lines
  // than its count, more entries than the table holds, too large, not a
  // regular file, unreadable): it is then never rewritten from the table.
  bool learnFileReadWhole = true;
  PlayedBookMove playedBookMoves[kMaxPlayedBookMoves] = {};
  int playedBookCount = 0;

  // The record the weight edit writes.
  BookRecord bookEditRecord = {};
};
extern BookState book;

// What the book reads of the front end's game and settings, and how it
// speaks to the user, handed to it at start-up: the book directory,
// whether book moves are shown (not in UCI, not with "nodebug"), the
// learning switch, the game's result, and the front end's writers.
struct BookInputs {
  const char* bookPath = nullptr;
  const std::atomic<int32_t>* uciMode = nullptr;
  const int32_t* nodebugMode = nullptr;
  const int32_t* learningEnabled = nullptr;
  const int32_t* finalScore = nullptr;
  // Tells the user about a file the book or its learning could not read
  // or write (unset: nothing is said).
  void (*message)(const char* text) = nullptr;
  // Prints the list of book moves that showBookMoves composes, in the
  // dialect's form (unset: nothing is shown).
  void (*showMoves)(const char* list) = nullptr;
};
extern BookInputs bookInputs;

// Records a book move the engine played (beyond 300 per game: ignored).
void recordPlayedBookMove(uint32_t key, int from, int to);

// Folds the game's result (finalScore) into the table.  The oldest build
// keeps what a run learnt in the run fields, on top of the loaded values,
// until it quits.
void updateBookLearning();
// What an entry says now: the loaded values with this run's changes.
int learnedScore(const LearnEntry& e);
int learnedDraws(const LearnEntry& e);
// Adds this run's changes into the loaded values and clears them.
void foldRunLearning();
// Writes "book.lrn" when learning is on, whole or not at all: false (and
// said) when it was due and is not written, the old file then staying.
bool saveBookLearning();
// Reads "book.lrn" (at start-up, whatever the learning setting); what it
// cannot read is said and skipped.
void loadBookLearning();
// Empties the table and rewrites "book.lrn" as the single line "0"; false
// (and said) when the file could not be written.
bool clearBookLearning();

enum class WeightEdit { NotFound, Written, NotWritten };
// Writes bookEditRecord's weight into its record of the current book file.
// The book is rewritten whole as a new file that replaces the old one only
// when complete; NotWritten (and said) when that failed or the book cannot
// be written, the book then staying as it was.
WeightEdit setBookMoveWeight();

// Book making: writes a book file from records (sorted on write), whole
// or not at all: a failure leaves the old file and sets `error`.
bool writeBookFile(const std::string& path, std::vector<BookRecord> records, std::string* error = nullptr);
