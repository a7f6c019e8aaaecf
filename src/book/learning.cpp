#include <cstdio>

#include "board/edition.h"
#include "book/book.h"

namespace {
const char* const kLearnFile = "book.lrn";

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

enum class Outcome { Loss, Draw, Win };

// The oldest build keeps the loaded values and counts what this run adds
// in the run fields; the others change the values themselves.
bool keepsRunFields() { return edition == Edition::Tolvane4; }

void learnFrom(LearnEntry& e, Outcome outcome) {
  int score = learnedScore(e), draws = learnedDraws(e);
  switch (outcome) {
    case Outcome::Loss:
      draws = 0;
      score = score > 0 ? -1 : score - 1;
      break;
    case Outcome::Draw:
      draws = draws + 1;
      if (draws > 127) draws = 127;
      if (score < 2 * draws) score = 0;
      break;
    case Outcome::Win:
      draws = 0;
      score = score < 0 ? 1 : score + 1;
      break;
  }
  score = clamp(score, -128, 127);
  if (keepsRunFields()) {
    e.runScore = static_cast<int8_t>(score - e.score);
    e.runDraws = static_cast<uint8_t>(draws - e.draws);
  } else {
    e.score = static_cast<int8_t>(score);
    e.draws = static_cast<uint8_t>(draws);
  }
}
}  // namespace

// The run fields hold the change modulo 256, so the 8-bit sum gives the
// learnt value exactly (it always lies within the field's range).
int learnedScore(const LearnEntry& e) { return static_cast<int8_t>(e.score + e.runScore); }
int learnedDraws(const LearnEntry& e) { return static_cast<uint8_t>(e.draws + e.runDraws); }

void foldRunLearning() {
  for (int i = 0; i < book.learnCount; ++i) {
    LearnEntry& e = book.learnTable[i];
    e.score = static_cast<int8_t>(learnedScore(e));
    e.draws = static_cast<uint8_t>(learnedDraws(e));
    e.runScore = 0;
    e.runDraws = 0;
  }
}

void recordPlayedBookMove(uint32_t key, int from, int to) {
  if (book.playedBookCount >= kMaxPlayedBookMoves) return;
  book.playedBookMoves[book.playedBookCount++] = {key, static_cast<uint8_t>(from), static_cast<uint8_t>(to)};
}

void updateBookLearning() {
  const int finalScore = *bookInputs.finalScore;
  Outcome outcome = finalScore <= -3000 ? Outcome::Loss : finalScore >= 3000 ? Outcome::Win : Outcome::Draw;
  for (int p = 0; p < book.playedBookCount; ++p) {
    const PlayedBookMove& m = book.playedBookMoves[p];
    bool matched = false;
    for (int i = 0; i < book.learnCount; ++i) {
      LearnEntry& e = book.learnTable[i];
      if (e.key != m.key || e.from != m.from || e.to != m.to) continue;
      learnFrom(e, outcome);
      matched = true;
    }
    if (matched || book.learnCount >= kLearnTableSize) continue;
    LearnEntry& e = book.learnTable[book.learnCount++];
    e = LearnEntry{m.key, m.from, m.to, 0, 0, 0, 0};
    learnFrom(e, outcome);
  }
}

void saveBookLearning() {
  if (!*bookInputs.learningEnabled) return;
  std::FILE* f = std::fopen(kLearnFile, "w");
  if (!f) return;
  std::fprintf(f, "%d\n", book.learnCount);
  for (int i = 0; i < book.learnCount; ++i) {
    const LearnEntry& e = book.learnTable[i];
    std::fprintf(f, "%d %d %d %d %d\n", static_cast<int32_t>(e.key), e.from, e.to, e.score, e.draws);
  }
  std::fclose(f);
}

void loadBookLearning() {
  book.learnCount = 0;
  std::FILE* f = std::fopen(kLearnFile, "r");
  if (!f) return;
  int count = 0;
  if (std::fscanf(f, "%d", &count) == 1) {
    for (int i = 0; i < count && book.learnCount < kLearnTableSize; ++i) {
      long long key;
      int from, to, score, draws;
      if (std::fscanf(f, "%lld %d %d %d %d", &key, &from, &to, &score, &draws) != 5) break;
      book.learnTable[book.learnCount++] =
          LearnEntry{static_cast<uint32_t>(key), static_cast<uint8_t>(from & 63), static_cast<uint8_t>(to & 63),
                     static_cast<uint8_t>(clamp(draws, 0, 127)), static_cast<int8_t>(clamp(score, -128, 127)), 0, 0};
    }
  }
  std::fclose(f);
}

void clearBookLearning() {
  book.learnCount = 0;
  std::FILE* f = std::fopen(kLearnFile, "w");
  if (!f) return;
  std::fprintf(f, "%d\n", 0);
  std::fclose(f);
}
