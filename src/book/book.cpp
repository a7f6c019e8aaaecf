/*
 * Finds, picks, lists and edits opening moves kept as fixed-size records sorted by a checksum of
 * the board. A lookup hashes the position, searches the current file and keeps the records that
 * match exactly one legal move; if none do, it tries the board with colours reversed. Choosing a
 * move then ranks the candidates by weight class, may adjust them by learned results, and draws
 * one at random by weight. The open file, its path and the last record list are shared state, so a
 * lookup in the user book has to end by reopening the main one.
 */
#include "book/book.h"

#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "platform/files.h"
#include "platform/platform.h"

BookState book;
BookInputs bookInputs;

namespace {

const char* const kUserBook = "USERBOOK.DAT";
const char* const kMainBook = "OPBKS.DAT";

// Table for the reflected CRC-32 polynomial: entry i is byte i after eight shift steps, worked out
// at compile time.
struct CrcTable {
  uint32_t t[256];
  constexpr CrcTable() : t() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
constexpr CrcTable crcTable;

// The key's own numbering: empty 0, pawn 1, knight 2, bishop 3, rook 4,
// queen 5, king 6, by PieceKind.
constexpr int keyKind[8] = {0, 1, 2, 6, 0, 3, 4, 5};

std::string mainBookPath() {
  // The oldest build keeps its book in the current directory.
  if (edition == Edition::Tolvane4) return kMainBook;
  return platform::joinPath(bookInputs.bookPath, kMainBook);
}

// Opens a book for reading and writing, or for reading only when writing
// is not allowed.
std::FILE* openBook(const std::string& path, int* readOnly) {
  // Mode r+b needs an existing file, so a missing book is not created here. If both opens fail,
  // readOnly keeps its earlier value.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f) {
    if (readOnly) *readOnly = 0;
    return f;
  }
  f = std::fopen(path.c_str(), "rb");
  if (f && readOnly) *readOnly = 1;
  return f;
}

// The book state takes ownership of f and closes the handle it held before. A null f leaves no
// current book and an empty path.
void makeCurrent(std::FILE* f, const std::string& path = std::string()) {
  if (book.bookFile) std::fclose(book.bookFile);
  book.bookFile = f;
  book.bookFilePath = f ? path : std::string();
}

bool readRecord(std::FILE* f, int64_t index, BookRecord& out) {
  uint8_t bytes[kBookRecordSize];
  if (!platform::fileSeek(f, index * kBookRecordSize)) return false;
  if (std::fread(bytes, 1, kBookRecordSize, f) != kBookRecordSize) return false;
  // Set only after a full read, so a failed call leaves out as it was.
  out = decodeBookRecord(bytes);
  return true;
}

int64_t recordCount(std::FILE* f) {
  if (!f) return 0;
  int64_t size = platform::fileSize(f);
  // The division ignores an incomplete last record.
  return size > 0 ? size / kBookRecordSize : 0;
}

// The squares in record may be mirrored, while from and to are not. The record's weight also
// serves as working state: learning and the class filter change it in this copy, not in the file.
struct Candidate {
  BookMove record;  // as stored
  Move move;        // the legal move it stands for
  int from, to;     // on the real board
};

// Looks the board up in the current file and keeps the legal moves.  A
// flipped lookup stores its moves with ranks mirrored: they are mirrored
// back here, once.
void lookUp(const int8_t board[64], bool flipped, const Move* legal, int legalCount, std::vector<Candidate>& out) {
  int index;
  findBookRecords(bookKey(board), book.bookMoves, &index);
  // The list is filled from index 1. The key covers the pieces but not the side to move, so the
  // match against the legal moves also drops moves of the other side.
  for (int i = 1; i <= book.bookMoveCount; ++i) {
    const BookMove& r = book.bookMoves[i];
    int from = r.from & 63, to = r.to & 63;
    if (flipped) {
      // Keeps the file and turns the rank over: a stored 52 (e7) becomes 12 (e2).
      from = makeSquare(fileOf(from), 7 - rankOf(from));
      to = makeSquare(fileOf(to), 7 - rankOf(to));
    }
    // Like the coordinate parser: exactly one legal move with these squares
    // (a promotion written without its letter matches four and is none).
    Move found = 0;
    int matches = 0;
    for (int k = 0; k < legalCount; ++k)
      if (moveFrom(legal[k]) == from && moveTo(legal[k]) == to) {
        found = legal[k];
        ++matches;
      }
    if (matches == 1) out.push_back({r, found, from, to});
  }
}

void lookUpBothWays(const Move* legal, int legalCount, std::vector<Candidate>& out) {
  lookUp(boardState.positionSnapshot.board, false, legal, legalCount, out);
  if (!out.empty()) return;
  int8_t flipped[64];
  // Each square takes the piece of its mirrored square with the sign reversed, so one record can
  // serve a position and its colour-reversed twin.
  for (int s = 0; s < 64; ++s)
    flipped[s] = static_cast<int8_t>(-boardState.positionSnapshot.board[makeSquare(fileOf(s), 7 - rankOf(s))]);
  lookUp(flipped, true, legal, legalCount, out);
}

// Steps shared by the probe and the listing: the user book first, then the
// main book, which is current again afterwards.
std::vector<Candidate> findLegalBookMoves(const Move* legal, int legalCount) {
  std::vector<Candidate> found;
  bool usedUserBook = false;
  if (book.userBookPresent) {
    // No readOnly target is passed, because that flag belongs to the book reopened below. If this
    // open fails, the lookup uses the file that is already current.
    std::FILE* user = openBook(kUserBook, nullptr);
    if (user) {
      makeCurrent(user, kUserBook);
      usedUserBook = true;
    }
  }
  lookUpBothWays(legal, legalCount, found);
  if (usedUserBook) {
    // Has to come before the second lookup, which reads whatever file is current; it also closes
    // the user book.
    reopenMainBook();
    if (found.empty()) lookUpBothWays(legal, legalCount, found);
  }
  return found;
}

int weightClassOf(const BookMove& m) { return m.weight & 63; }

// Adjacent-swap sort, highest class first; equal classes keep their order.
void sortByClass(std::vector<Candidate>& moves) {
  // Written as pass + 1 because size() - 1 would wrap round for an empty list.
  for (size_t pass = 0; pass + 1 < moves.size(); ++pass)
    for (size_t i = 0; i + 1 < moves.size(); ++i)
      if (weightClassOf(moves[i].record) < weightClassOf(moves[i + 1].record)) std::swap(moves[i], moves[i + 1]);
}

const LearnEntry* findLearnEntry(uint32_t key, int from, int to) {
  for (int i = 0; i < book.learnCount; ++i)
    if (book.learnTable[i].key == key && book.learnTable[i].from == from && book.learnTable[i].to == to)
      return &book.learnTable[i];
  return nullptr;
}

void applyLearning(std::vector<Candidate>& moves) {
  uint32_t key;
  // Learned entries are matched by the real board's key and squares, even for moves that came from
  // the flipped lookup.
  bookPositionKey(&key);
  // n4 counts the moves of class 4 and up, nz those above 0. They let a bad result remove a move
  // only while another one stays.
  int n4 = 0, nz = 0;
  for (const Candidate& c : moves) {
    if (weightClassOf(c.record) >= 4) ++n4;
    if (weightClassOf(c.record) != 0) ++nz;
  }
  for (Candidate& c : moves) {
    const LearnEntry* e = findLearnEntry(key, c.from, c.to);
    if (!e) continue;
    int cls = weightClassOf(c.record);
    int s = learnedScore(*e), d = learnedDraws(*e);
    if (s > 0 && s >= d) {
      cls = 9;
    } else if (s == 0 && d > 0 && cls > 4) {
      cls -= 1;
    } else if (s < 0) {
      // A strong class is lowered but not below 4, so n4 stays right: class 7 goes to 6 at s = -1,
      // to 5 at -2 and to 4 at -3, while class 5 goes to 4 at -2.
      if (cls > 4) {
        if (s == -1)
          cls -= 1;
        else if (s == -2 && cls > 5)
          cls -= 2;
        else
          cls = 4;
      } else if (cls == 4) {
        if (n4 > 1) {
          cls = 0;
          --n4;
          --nz;
        }
      } else if (cls >= 1) {
        // Classes 1 to 3 may go as soon as one other move above 0 is left, whatever its class.
        if (nz > 1) {
          cls = 0;
          --nz;
        }
      }
    }
    c.record.weight = static_cast<uint8_t>(cls);
  }
}

int classWeight(int cls) {
  // Classes 8 and 9 weigh the same; what separates them is the filter in chooseBookMove, which
  // drops an 8 when a 9 leads.
  static const int weights[10] = {0, 1, 4, 8, 16, 30, 60, 120, 127, 127};
  // A class above 9 (flag bits or an old file) weighs nothing.
  return cls >= 0 && cls <= 9 ? weights[cls] : 0;
}

void writeMoveText(char* out, int from, int to) {
  out[0] = static_cast<char>('a' + fileOf(from));
  out[1] = static_cast<char>('1' + rankOf(from));
  out[2] = static_cast<char>('a' + fileOf(to));
  out[3] = static_cast<char>('1' + rankOf(to));
  out[4] = 0;
}

}  // namespace

void encodeBookRecord(const BookRecord& r, uint8_t out[kBookRecordSize]) {
  // The key goes out low byte first, one byte at a time, so the file does not depend on the
  // machine's byte order or on struct padding.
  out[0] = static_cast<uint8_t>(r.key);
  out[1] = static_cast<uint8_t>(r.key >> 8);
  out[2] = static_cast<uint8_t>(r.key >> 16);
  out[3] = static_cast<uint8_t>(r.key >> 24);
  out[4] = r.from;
  out[5] = r.to;
  out[6] = r.weight;
}

BookRecord decodeBookRecord(const uint8_t in[kBookRecordSize]) {
  BookRecord r;
  // The casts come before the shifts: a plain uint8_t is promoted to int, where a shift by 24
  // could reach the sign bit.
  r.key = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
          static_cast<uint32_t>(in[3]) << 24;
  r.from = in[4];
  r.to = in[5];
  r.weight = in[6];
  return r;
}

uint32_t bookKey(const int8_t board[64]) {
  uint32_t key = 0xFFFFFFFFu;
  for (int s = 0; s < 64; ++s) {
    int code = board[s];
    int kind = keyKind[code < 0 ? -code : code];
    int colour = code > 0 ? 0 : code < 0 ? 1 : 2;
    // Each square feeds one byte into the checksum. Code 6 on square 0 has keyKind 4 and colour 0,
    // which gives 28; an empty square 63 gives 189 + 0 + 2 = 191. A change to this formula or to
    // the order of squares would stop the keys in existing books from matching.
    uint32_t b = static_cast<uint32_t>(3 * s + 7 * kind + colour) & 255u;
    key = (key >> 8) ^ crcTable.t[(b ^ key) & 255u];
  }
  return key;
}

void bookPositionKey(uint32_t* keyOut) { *keyOut = bookKey(boardState.positionSnapshot.board); }

void openBookFiles() {
  // Cleared first so that a repeated call notices when the user book has gone. The file is opened
  // here just to see that it can be; findLegalBookMoves opens it again for its lookup.
  book.userBookPresent = 0;
  if (std::FILE* user = openBook(kUserBook, nullptr)) {
    book.userBookPresent = 1;
    std::fclose(user);
  }
  reopenMainBook();
}

void closeBookFiles() { makeCurrent(nullptr); }

bool useBookFile(const char* path) {
  // The old book is closed even if the new one cannot be opened, so false means that no book is
  // current.
  makeCurrent(openBook(path, &book.bookReadOnly), path);
  return book.bookFile != nullptr;
}

void reopenMainBook() {
  const std::string path = mainBookPath();
  makeCurrent(openBook(path, &book.bookReadOnly), path);
}

// out needs room for kMaxBookMoves + 1 entries, since filling starts at 1. index returns where the
// search stopped, whether or not it found the key.
void findBookRecords(uint32_t key, BookMove* out, int* index) {
  book.bookMoveCount = 0;
  *index = 0;
  int64_t n = recordCount(book.bookFile);
  if (n <= 1) return;  // a book needs at least two records
  int64_t low = 0, high = n - 1, middle = 0;
  bool found = false;
  BookRecord r;
  while (low <= high) {
    middle = (low + high) / 2;
    if (!readRecord(book.bookFile, middle, r)) break;
    if (r.key == key) {
      found = true;
      break;
    }
    // Keys are compared as unsigned numbers and must ascend through the file, or the halving
    // misses records.
    if (r.key < key)
      low = middle + 1;
    else
      high = middle - 1;
  }
  *index = static_cast<int>(middle);
  if (!found) return;
  // The search can land on any record of a group with equal keys, so the scan starts up to 25
  // records earlier: a hit at 100 starts at 75. Records of the group outside the window of
  // kMaxBookMoves are not returned.
  int64_t start = middle > 25 ? middle - 25 : 0;
  for (int64_t i = start; i < start + kMaxBookMoves && i < n; ++i) {
    if (!readRecord(book.bookFile, i, r)) break;
    if (r.key != key) continue;
    r.weight &= 63;
    out[++book.bookMoveCount] = r;
  }
}

namespace {

int chooseBookMove(char* out, const Move* legal, int legalCount, bool learning) {
  // The answer when no move is chosen. A chosen move overwrites it and takes five bytes with the
  // ending zero.
  std::strcpy(out, "X");
  if (!book.ownBookEnabled) return 0;
  std::vector<Candidate> moves = findLegalBookMoves(legal, legalCount);
  // A lone candidate skips both sorting and learning and keeps its stored class.
  if (moves.size() >= 2) {
    sortByClass(moves);
    if (learning) {
      applyLearning(moves);
      // Learning may have changed the classes, and the code below takes moves[0] as the highest.
      sortByClass(moves);
    }
  }
  if (moves.empty()) return 0;
  int top = weightClassOf(moves[0].record);
  for (Candidate& c : moves) {
    int cls = weightClassOf(c.record);
    // A leading 9 leaves only 9s, a leading 8 only 8s, and a leader from 4 to 7 removes what is
    // below 4. With 3 or less on top all moves stay in.
    if ((top == 9 && cls < 9) || (top == 8 && cls < 8) || (top >= 4 && top <= 7 && cls < 4)) c.record.weight = 0;
  }
  uint32_t total = 0;
  for (const Candidate& c : moves) total += static_cast<uint32_t>(classWeight(weightClassOf(c.record)));
  // Also keeps the modulo below from dividing by zero.
  if (total == 0) return 0;
  // r lies in 1 to total. Classes 5 and 4 weigh 30 and 16, so 1 to 30 takes the first move and 31
  // to 46 the second. A move of weight 0 cannot be taken, because sum does not grow on it.
  uint32_t r = drawRandom() % total + 1;
  uint32_t sum = 0;
  for (const Candidate& c : moves) {
    sum += static_cast<uint32_t>(classWeight(weightClassOf(c.record)));
    if (sum >= r) {
      writeMoveText(out, c.from, c.to);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int pickBookMove(char* out, int side, const Move* legal, int legalCount) {
  (void)side;  // the legal list is the side's
  return chooseBookMove(out, legal, legalCount, *bookInputs.learningEnabled != 0);
}

int pickBookMove(const SearchContext* ctx, char* out, int side) {
  (void)side;  // the root list is the side's
  // The root moves are the slice of the search's move stack between the starts of ply 0 and ply 1.
  // This variant chooses without learning.
  const Move* roots = ctx->moveStack + ctx->moveListStart[0];
  return chooseBookMove(out, roots, ctx->moveListStart[1] - ctx->moveListStart[0], false);
}

void showBookMoves(const Move* legal, int legalCount) {
  // The lookup comes before the quiet-mode test, so the current file and bookMoves can change even
  // when nothing is shown. Classes are listed as found, without sorting or learning.
  std::vector<Candidate> moves = findLegalBookMoves(legal, legalCount);
  if (*bookInputs.nodebugMode || *bookInputs.uciMode || moves.empty()) return;
  std::string text;
  SearchContext* ctx = &mainContext();
  for (size_t i = 0; i < moves.size() && i < 20; ++i) {
    char item[40];
    std::snprintf(item, sizeof item, i ? ", %s %d" : "%s %d",
                  formatSanMove(ctx, moves[i].move, 0, boardState.sideToMove), weightClassOf(moves[i].record));
    text += item;
  }
  if (bookInputs.showMoves) bookInputs.showMoves(text.c_str());
}

void showBookMoves() {
  Move legal[kMaxMovesPerPosition];
  showBookMoves(legal, generateLegalMoves(&mainContext(), 0, boardState.sideToMove, legal));
}

WeightEdit setBookMoveWeight() {
  // The caller sets from, to and weight in bookEditRecord; only the key is filled in here. The
  // flipped board is not tried, and the squares are compared as stored.
  bookPositionKey(&book.bookEditRecord.key);
  if (!book.bookFile) return WeightEdit::NotFound;
  int64_t n = recordCount(book.bookFile);
  int index = 0;
  if (n > 0) findBookRecords(book.bookEditRecord.key, book.bookMoves, &index);
  int64_t start = index > 25 ? index - 25 : 0;
  BookRecord r;
  // The file is read again because findBookRecords reports neither the file position of each
  // record nor the two high bits of its weight.
  for (int64_t i = start; i < start + kMaxBookMoves && i < n; ++i) {
    if (!readRecord(book.bookFile, i, r)) break;
    if (r.key != book.bookEditRecord.key || r.from != book.bookEditRecord.from || r.to != book.bookEditRecord.to)
      continue;
    const std::string path = book.bookFilePath;
    std::string error;
    if (book.bookReadOnly) {
      error = "the file is read-only";
    } else {
      BookRecord edited = book.bookEditRecord;
      // A stored byte of 'X' puts bit 0x10 into the new weight: 5 becomes 21, a class that
      // classWeight counts as 0.
      if (r.weight == 'X') edited.weight |= 0x10;
      // The whole book with the one record changed, as a new file: a
      // failed write leaves the old book as it was.  Every byte is kept,
      // a torn last record included.
      const int64_t size = platform::fileSize(book.bookFile);
      std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
      // The size test makes sure the buffer holds all n counted records, so the write at record i
      // stays inside it.
      if (size < n * kBookRecordSize || !platform::fileSeek(book.bookFile, 0) ||
          std::fread(bytes.data(), 1, bytes.size(), book.bookFile) != bytes.size()) {
        error = "read error";
      } else {
        encodeBookRecord(edited, bytes.data() + i * kBookRecordSize);
        if (platform::replaceFile(path, bytes.data(), bytes.size(), error)) {
          // The old handle was opened before the replacement, so the path is opened again for
          // later lookups to see the change.
          makeCurrent(openBook(path, &book.bookReadOnly), path);
          return WeightEdit::Written;
        }
      }
    }
    // Read-only, read and write failures all end here, and no later matching record is tried.
    if (bookInputs.message)
      bookInputs.message(("cannot write " + path + " (" + error + "); the book is unchanged").c_str());
    return WeightEdit::NotWritten;
  }
  return WeightEdit::NotFound;
}

bool writeBookFile(const std::string& path, std::vector<BookRecord> records, std::string* error) {
  // findBookRecords needs ascending keys, and the stable sort keeps the given order among moves of
  // one position. records is a copy, so the caller's list is not reordered.
  std::stable_sort(records.begin(), records.end(),
                   [](const BookRecord& a, const BookRecord& b) { return a.key < b.key; });
  std::vector<uint8_t> bytes(records.size() * kBookRecordSize);
  for (size_t i = 0; i < records.size(); ++i) encodeBookRecord(records[i], bytes.data() + i * kBookRecordSize);
  std::string reason;
  const bool ok = platform::replaceFile(path, bytes.data(), bytes.size(), reason);
  // Assigned on success too, replacing what the caller had there.
  if (error) *error = reason;
  return ok;
}
