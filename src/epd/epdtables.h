// The kit's own endgame tables of an old format: one file per material
// class (73 classes of up to five men) and side to move, one signed byte
// per position, read through a cache of 16 open files.  They answer only
// the command that shows a position's certain score.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int epdTbClassCount = 73;
constexpr int epdTbCacheSlots = 16;
// The kit's "unknown" value.
constexpr int epdUnknownScore = -32768;

struct EPDTbClass {
  char* name;          // "KBNK": the first side's men, then the second's
  char* fileNames[2];  // "<dir>/<name>.tbw" (White to move), ".tbb"
  int16_t kind;        // index scheme 0-8
  int16_t hasPawns;
  int16_t men;
  int16_t countPerSide[2];
  int16_t countPerKind[2][6];  // pawn, knight, bishop, rook, queen, king
  int16_t pieceList[2][4];     // kinds in the name's order
};

// One open class file of the cache.
struct EPDTbCacheSlot {
  bool inUse;
  int classIndex;
  int side;
  std::FILE* file;
};
// The classes of the tablebase directory and the cache of open class files
// (the most recently used first), held in EPDKit.tables (epdkit.h).
struct EPDTbState {
  EPDTbClass* classes = nullptr;
  char* directoryText = nullptr;
  EPDTbCacheSlot cache[epdTbCacheSlots] = {};
};

// Builds the class table for a tablebase directory and empties the
// cache; releases both (closing the cached files).
void EPDBuildTbClasses(const char* directory);
void EPDReleaseTbClasses();
const EPDTbClass* EPDGetTbClass(int index);

void EPDBuildTbClass(int index, int kind, const char* name);
int EPDTbFileExists(int classIndex, int side);
// The value of the kit position from its side to move's view, or unknown.
int EPDTbProbe();
// The position's index in the class file (colours swapped or not); -1
// for a kind outside the schemes.
int64_t EPDTbIndex(int classIndex, int swapped);
// The converted value at the index of one class file, or unknown.
int EPDTbReadByte(int classIndex, int side, int64_t index);
// The byte of a file as a score.
int EPDTbByteValue(int8_t byte);
