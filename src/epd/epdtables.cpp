/*
 * Looks up the position on the kit's board in endgame table files and returns the stored score, or
 * epdUnknownScore when there is none. EPDTbProbe counts the men, finds the class with the same
 * material, has EPDTbIndex turn the squares into a file offset, and EPDTbReadByte fetches and
 * converts the byte. Classes, file names and the cache of open files live in EPDKit.tables, so
 * EPDBuildTbClasses must run before a probe can find anything, and EPDReleaseTbClasses ends their
 * use.
 */
#include "epd/epdtables.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "epd/epdboard.h"
#include "epd/epdkit.h"
#include "epd/epdmemory.h"
#include "platform/platform.h"

namespace {

// The kind selects the index formula in EPDTbIndex; it follows from how many men each side has and
// where the pawns stand in the name.
struct ClassName {
  const char* name;
  int16_t kind;
};
// A name gives one side's men from its king on, then the other's. Material is listed one way
// round, KRKB but not KBKR, since EPDTbProbe also tries the colours exchanged. The position in
// this table is the class index.
constexpr ClassName kClasses[epdTbClassCount] = {
    {"KBBK", 2},  {"KBBKB", 3}, {"KBBKN", 3}, {"KBBKQ", 3}, {"KBBKR", 3}, {"KBKB", 1},  {"KBKN", 1},  {"KBKP", 6},
    {"KBNK", 2},  {"KBNKB", 3}, {"KBNKN", 3}, {"KBNKQ", 3}, {"KBNKR", 3}, {"KBPK", 7},  {"KNKN", 1},  {"KNKP", 6},
    {"KNNK", 2},  {"KNNKB", 3}, {"KNNKN", 3}, {"KNNKQ", 3}, {"KNNKR", 3}, {"KNPK", 7},  {"KPK", 5},   {"KPKP", 8},
    {"KPPK", 7},  {"KQBK", 2},  {"KQBKB", 3}, {"KQBKN", 3}, {"KQBKQ", 3}, {"KQBKR", 3}, {"KQK", 0},   {"KQKB", 1},
    {"KQKN", 1},  {"KQKP", 6},  {"KQKQ", 1},  {"KQKR", 1},  {"KQNK", 2},  {"KQNKB", 3}, {"KQNKN", 3}, {"KQNKQ", 3},
    {"KQNKR", 3}, {"KQPK", 7},  {"KQQK", 2},  {"KQQKB", 3}, {"KQQKN", 3}, {"KQQKQ", 3}, {"KQQKR", 3}, {"KQRK", 2},
    {"KQRKB", 3}, {"KQRKN", 3}, {"KQRKQ", 3}, {"KQRKR", 3}, {"KRBK", 2},  {"KRBKB", 3}, {"KRBKN", 3}, {"KRBKQ", 3},
    {"KRBKR", 3}, {"KRK", 0},   {"KRKB", 1},  {"KRKN", 1},  {"KRKP", 6},  {"KRKR", 1},  {"KRNK", 2},  {"KRNKB", 3},
    {"KRNKN", 3}, {"KRNKQ", 3}, {"KRNKR", 3}, {"KRPK", 7},  {"KRRK", 2},  {"KRRKB", 3}, {"KRRKN", 3}, {"KRRKQ", 3},
    {"KRRKR", 3}};

// The squares a1-d1-d4 of the triangle get 0-9; every other square -1.
constexpr int8_t kTriangle[64] = {0,  1,  2,  3,  -1, -1, -1, -1, -1, 4,  5,  6,  -1, -1, -1, -1,
                                  -1, -1, 7,  8,  -1, -1, -1, -1, -1, -1, -1, 9,  -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Valid for a pivot already brought into the triangle by normaliseFull; elsewhere the -1 would
// spoil the index.
int triangle(int s) { return kTriangle[s]; }
// Squares of files a to d: rank * 4 + file.
int pawnSquare(int s) { return (s >> 3) * 4 + (s & 7); }

// Square 0 (a1) goes to 56 (a8) under the vertical flip and to 7 (h1) under the horizontal one;
// the diagonal flip takes 1 (b1) to 8 (a2).
int flipVertical(int s) { return s ^ 56; }
int flipHorizontal(int s) { return s ^ 7; }
int flipDiagonal(int s) { return ((s & 7) << 3) | (s >> 3); }

// The men move together, because mirroring one alone would make a different position.
void applyToAll(int* squares, int n, int (*mirror)(int)) {
  for (int i = 0; i < n; ++i) squares[i] = mirror(squares[i]);
}

// Brings the pivot into the a1-d1-d4 triangle (the pawnless schemes).
void normaliseFull(int* squares, int n, int pivot) {
  // The steps build on each other: the diagonal flip reaches the triangle only from the a1-d4
  // quarter. A pivot on h7 (55) goes to h2 (15), then a2 (8), then b1 (1).
  if ((squares[pivot] >> 3) >= 4) applyToAll(squares, n, flipVertical);
  if ((squares[pivot] & 7) >= 4) applyToAll(squares, n, flipHorizontal);
  if ((squares[pivot] >> 3) > (squares[pivot] & 7)) applyToAll(squares, n, flipDiagonal);
}

// Brings the pivot to files a to d (the schemes with pawns).
void normaliseFiles(int* squares, int n, int pivot) {
  // Pawns have a direction, so the left-right mirror is the one symmetry that keeps the position
  // equivalent.
  if ((squares[pivot] & 7) >= 4) applyToAll(squares, n, flipHorizontal);
}

void closeSlot(EPDTbCacheSlot& slot) {
  if (slot.file) std::fclose(slot.file);
  slot = EPDTbCacheSlot{false, 0, 0, nullptr};
}

}  // namespace

// The old state is released first so that its files and texts are not lost. The directory text and
// the class array must both exist before EPDBuildTbClass, which reads the one and fills the other.
void EPDBuildTbClasses(const char* directory) {
  EPDTbState& tb = EPDKit.tables;
  EPDReleaseTbClasses();
  tb.directoryText = EPDStringGrab(directory);
  tb.classes = static_cast<EPDTbClass*>(EPDMemoryGrab(sizeof(EPDTbClass) * epdTbClassCount));
  for (int i = 0; i < epdTbClassCount; ++i) EPDBuildTbClass(i, kClasses[i].kind, kClasses[i].name);
  for (EPDTbCacheSlot& slot : tb.cache) slot = EPDTbCacheSlot{false, 0, 0, nullptr};
}

void EPDReleaseTbClasses() {
  EPDTbState& tb = EPDKit.tables;
  // The slots are read even on the first build, so the cache must start out with null file
  // pointers.
  for (EPDTbCacheSlot& slot : tb.cache) closeSlot(slot);
  if (tb.classes) {
    for (int i = 0; i < epdTbClassCount; ++i) {
      EPDMemoryFree(tb.classes[i].name);
      EPDMemoryFree(tb.classes[i].fileNames[0]);
      EPDMemoryFree(tb.classes[i].fileNames[1]);
    }
    EPDMemoryFree(tb.classes);
    // With classes null, EPDGetTbClass returns null and EPDTbProbe answers epdUnknownScore until
    // the next build.
    tb.classes = nullptr;
  }
  EPDMemoryFree(tb.directoryText);
  tb.directoryText = nullptr;
}

const EPDTbClass* EPDGetTbClass(int index) {
  const EPDTbClass* classes = EPDKit.tables.classes;
  return classes && index >= 0 && index < epdTbClassCount ? &classes[index] : nullptr;
}

void EPDBuildTbClass(int index, int kind, const char* name) {
  EPDTbState& tb = EPDKit.tables;
  EPDTbClass& c = tb.classes[index];
  // The counts below are incremented, so they must start at 0. Texts held by the record are not
  // freed here; EPDReleaseTbClasses does that.
  std::memset(&c, 0, sizeof c);
  c.name = EPDStringGrab(name);
  for (int side = 0; side < 2; ++side) {
    char file[512];
    const char* directory = tb.directoryText ? tb.directoryText : "";
    std::snprintf(file, sizeof file, "%s/%s.tb%c", directory, name, side == 0 ? 'w' : 'b');
    c.fileNames[side] = EPDStringGrab(file);
  }
  c.kind = static_cast<int16_t>(kind);
  c.men = static_cast<int16_t>(std::strlen(name));
  // Starts before the first side, so the first K makes it 0. KRPK gives side 0 the list K, R, P
  // and side 1 the list K; EPDTbIndex depends on this order.
  int color = -1;
  for (const char* p = name; *p; ++p) {
    const char* kinds = "PNBRQK";
    const char* at = std::strchr(kinds, std::toupper(static_cast<unsigned char>(*p)));
    if (!at) continue;
    const int k = static_cast<int>(at - kinds);
    if (k == 5) ++color;  // each king opens the next side's men
    if (color < 0 || color > 1) continue;
    if (k == 0) c.hasPawns = 1;
    if (c.countPerSide[color] < 4) c.pieceList[color][c.countPerSide[color]] = static_cast<int16_t>(k);
    ++c.countPerSide[color];
    ++c.countPerKind[color][k];
  }
}

int EPDTbFileExists(int classIndex, int side) {
  const EPDTbClass* c = EPDGetTbClass(classIndex);
  if (!c) return 0;
  std::FILE* f = std::fopen(c->fileNames[side & 1], "rb");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

// Bytes 1 to 126 map to 32516 to 32766 and -1 to -126 map to -32517 to -32767, in steps of 2. The
// remaining values 127, -127 and -128 yield epdUnknownScore.
int EPDTbByteValue(int8_t byte) {
  const int c = byte;
  if (c == 0) return 0;
  if (c >= 1 && c <= 126) return 2 * c + 32514;
  if (c >= -126 && c <= -1) return 2 * c - 32515;
  return epdUnknownScore;
}

int EPDTbProbe() {
  EPDTbState& tb = EPDKit.tables;
  if (!tb.classes) return epdUnknownScore;
  int perSide[2] = {0, 0}, perKind[2][6] = {};
  for (int s = 0; s < 64; ++s) {
    const int code = EPDGetSquare(s);
    if (code == epdVacant) continue;
    const int color = EPDCodeColor(code);
    if (color > 1) continue;
    ++perSide[color];
    ++perKind[color][EPDPieceKind(code)];
  }
  // The classes have at most five men in all and four on a side, so larger material skips the
  // search.
  if (perSide[0] + perSide[1] >= 6 || perSide[0] >= 5 || perSide[1] >= 5) return epdUnknownScore;
  auto matches = [&](const EPDTbClass& c, int first, int second) {
    if (c.countPerSide[0] != perSide[first] || c.countPerSide[1] != perSide[second]) return false;
    for (int k = 0; k < 6; ++k)
      if (c.countPerKind[0][k] != perKind[first][k] || c.countPerKind[1][k] != perKind[second][k]) return false;
    return true;
  };
  // The first pass takes the colours as named. In the second, Black has the first-named men, so
  // the side to move is inverted and EPDTbIndex is told to swap: White with K and B against K and
  // R is found as KRKB. Even material such as KRKR matches in the first pass.
  const int side = EPDGetSide();
  for (int i = 0; i < epdTbClassCount; ++i)
    if (matches(tb.classes[i], epdWhite, epdBlack)) return EPDTbReadByte(i, side, EPDTbIndex(i, 0));
  for (int i = 0; i < epdTbClassCount; ++i)
    if (matches(tb.classes[i], epdBlack, epdWhite)) return EPDTbReadByte(i, side ^ 1, EPDTbIndex(i, 1));
  return epdUnknownScore;
}

int64_t EPDTbIndex(int classIndex, int swapped) {
  const EPDTbClass* c = EPDGetTbClass(classIndex);
  if (!c || c->kind < 0 || c->kind > 8) return -1;
  // The men's squares: the first side's in its list order, then the
  // second side's, each the lowest free square holding that man.
  int sq[5] = {0, 0, 0, 0, 0};
  // Marking squares as taken gives two men of one kind different squares, the lower one first, so
  // a pair of rooks has one fixed order.
  bool taken[64] = {};
  int n = 0;
  for (int part = 0; part < 2; ++part) {
    const int color = (part == 0) != (swapped != 0) ? epdWhite : epdBlack;
    for (int i = 0; i < c->countPerSide[part] && i < 4; ++i) {
      const int code = EPDPieceCodeOf(color, c->pieceList[part][i]);
      for (int s = 0; s < 64; ++s)
        if (!taken[s] && EPDGetSquare(s) == code) {
          taken[s] = true;
          if (n < 5) sq[n] = s;
          break;
        }
      // Advances even if the man was not found, which keeps the later men at the positions the
      // formulas expect.
      ++n;
    }
  }
  if (n > 5) return -1;
  // Turns the board so that the first side's pawns advance up the ranks as White's would. Pawnless
  // classes need no turn, since normaliseFull folds the ranks anyway.
  if (swapped && c->hasPawns) applyToAll(sq, n, flipVertical);
  auto t = [&](int s) { return static_cast<int64_t>(triangle(s)); };
  auto p = [&](int s) { return static_cast<int64_t>(pawnSquare(s)); };
  // The index is a mixed-radix number with the first side's king as lowest digit. A triangle pivot
  // has 10 values, a pawn pivot 32 and another man 64, so factors and pivot must agree with the
  // file layout.
  switch (c->kind) {
    case 0:
      // The pivot is the second king. With kings on c3 (18) and b1 (1) and the first side's piece
      // on d4 (27), the index is (1 * 64 + 27) * 64 + 18 = 5842.
      normaliseFull(sq, n, 2);
      return (t(sq[2]) * 64 + sq[1]) * 64 + sq[0];
    case 1:
    case 2:
      normaliseFull(sq, n, 3);
      return ((t(sq[3]) * 64 + sq[2]) * 64 + sq[1]) * 64 + sq[0];
    case 3:
    case 4:
      normaliseFull(sq, n, 4);
      return (((t(sq[4]) * 64 + sq[3]) * 64 + sq[2]) * 64 + sq[1]) * 64 + sq[0];
    case 5:
      // The pawn is the pivot, but the second king is the top digit. King d1 (3), pawn d2
      // (pawnSquare 7) and king e8 (60) give (60 * 32 + 7) * 64 + 3 = 123331.
      normaliseFiles(sq, n, 1);
      return (static_cast<int64_t>(sq[2]) * 32 + p(sq[1])) * 64 + sq[0];
    case 6:
    case 8:
      // The pivot is the second side's pawn; in KPKP the first side's pawn keeps a full 64-value
      // digit.
      normaliseFiles(sq, n, 3);
      return ((p(sq[3]) * 64 + sq[2]) * 64 + sq[1]) * 64 + sq[0];
    case 7:
      normaliseFiles(sq, n, 2);
      return ((static_cast<int64_t>(sq[3]) * 32 + p(sq[2])) * 64 + sq[1]) * 64 + sq[0];
  }
  return -1;
}

int EPDTbReadByte(int classIndex, int side, int64_t index) {
  EPDTbState& tb = EPDKit.tables;
  const EPDTbClass* c = EPDGetTbClass(classIndex);
  if (!c) return epdUnknownScore;
  side &= 1;
  int found = -1;
  for (int i = 0; i < epdTbCacheSlots; ++i)
    if (tb.cache[i].inUse && tb.cache[i].classIndex == classIndex && tb.cache[i].side == side) {
      found = i;
      break;
    }
  if (found < 0) {
    for (int i = 0; i < epdTbCacheSlots && found < 0; ++i)
      if (!tb.cache[i].inUse) found = i;
    if (found < 0) {
      found = epdTbCacheSlots - 1;  // the least recently used
      closeSlot(tb.cache[found]);
    }
    // A failed open is cached too, as a null file, so a missing table is not looked for again
    // while its slot lasts.
    tb.cache[found] = EPDTbCacheSlot{true, classIndex, side, std::fopen(c->fileNames[side], "rb")};
  }
  // To the front, the slots before it moved back by one.
  const EPDTbCacheSlot slot = tb.cache[found];
  // Counting down copies each slot before it is overwritten. Slots behind found stay put, which
  // keeps the last one the least recently used, as the eviction above assumes.
  for (int i = found; i > 0; --i) tb.cache[i] = tb.cache[i - 1];
  tb.cache[0] = slot;
  // An index of -1 from EPDTbIndex ends here as epdUnknownScore.
  if (!slot.file || index < 0 || !platform::fileSeek(slot.file, index)) return epdUnknownScore;
  const int byte = std::fgetc(slot.file);
  // EOF is tested before the cast, because a stored 255 becomes -1 as int8_t and is a real value,
  // -32517.
  if (byte == EOF) return epdUnknownScore;
  return EPDTbByteValue(static_cast<int8_t>(byte));
}
