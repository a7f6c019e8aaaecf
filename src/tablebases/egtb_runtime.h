// Run-time state of the tablebase layer shared by registration, the block
// cache and the probe: per table side the registered file names, the open
// files, the decoder indices and the cache buckets; the cache entries and
// their recency list; the material index.
//
// Locks (spin locks on 32-bit words): a bucket lock is taken before
// tbCacheLock, a side's fileLock before decodeBlockPoolLock; no lock is held
// while a block is decoded, and no file is read under a bucket lock or
// tbCacheLock.  Registration and cache rebuilding run on the main thread
// while no search thread probes; probes run on every search thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "tablebases/egtb_index.h"
#include "tablebases/tbdecode.h"

struct Position;

// Zeroed memory of the tablebase layer; when there is none the process
// ends with "*** Cannot allocate N bytes of memory".
void* allocateOrDie(size_t bytes);

// A side of a split table has at most this many extents of 2^31 bytes.
constexpr int kMaxExtents = 18;
// Blocks of 8192 bytes; the data area of a cache entry has room for what
// the decoder writes past a block's end.
constexpr int kTbBlockBytes = 8192;
constexpr int kTbBlockRoom = 8228;
constexpr int kTbBuckets = 32;
// Blocks per extent of a split side (2^31 bytes).
constexpr int kTbBlocksPerExtentShift = 18;

// Every failure of a value fetch, and a stored "unknown".
constexpr int tbValueUnknown = 32767;

struct TbCacheEntry {
  int32_t iTb;
  int32_t side;
  uint32_t block;
  uint32_t validBytes;    // bytes of the block that were read; beyond them values are unknown
  TbCacheEntry* lruNext;  // towards the least recently used end; links the free list too
  TbCacheEntry* lruPrev;
  TbCacheEntry* bucketNext;
  TbCacheEntry* bucketPrev;
  uint8_t* data;
};
// The header takes this many bytes of the cache memory; below it the cache
// is off.
constexpr int64_t kTbEntryHeaderBytes = 56;
static_assert(sizeof(TbCacheEntry) <= kTbEntryHeaderBytes, "cache entry header fits its slot");
constexpr int64_t kTbEntryBytes = kTbEntryHeaderBytes + kTbBlockRoom;  // 8284

struct TbBucket {
  std::atomic<int32_t> lock;
  TbCacheEntry* head;
};

// The registration of one table (row), both sides.
struct TbRuntime {
  char* path[2][kMaxExtents];             // null: not registered
  std::atomic<int32_t> failed[2][kMaxExtents];  // a read failed: out of use until re-registration
  std::atomic<int32_t> fileLock[2];
  std::FILE* file[2][kMaxExtents];
  CompressedTableIndex* decoder[2][kMaxExtents];  // null for a raw file
  TbBucket* buckets[2];
};

// The number of extents a side's files have.
inline int extentCount(const TablebaseDescriptor& row, int side) {
  if (!(row.flags & splitFile)) return 1;
  return static_cast<int>(row.m_rgcbLength[side] >> ((row.flags & wideEntries) ? 30 : 31)) + 1;
}

struct CountArray;

// The tablebases' state: the registrations of the tables, the block cache
// and the pool of decoding buffers.  One instance, tablebaseState.
struct TablebaseState {
  TbRuntime tablebaseRuntime[cTb] = {};
  // The material index (see CountArray), built on the first registration.
  CountArray* materialIndexRoot = nullptr;
  // The cache's entries (laid over the memory the front end owns), its
  // free list and its recency list (head the most recent).
  TbCacheEntry* tbCacheEntries = nullptr;
  int64_t tbCacheEntryCount = 0;
  TbCacheEntry* tbCacheFreeList = nullptr;
  TbCacheEntry* ptbcHead = nullptr;
  TbCacheEntry* ptbcTail = nullptr;
  std::atomic<int32_t> tbCacheLock{0};
  DecodeBlock* decodeBlockPool[2] = {nullptr, nullptr};
  std::atomic<int32_t> decodeBlockPoolLock{0};
  int32_t tbCompressedFiles = 0;
};
extern TablebaseState tablebaseState;

// One value of a table side: the table value of the index (wins
// 32641…32766 and beyond, losses below −32640, 0 a draw), tbValueUnknown
// on any failure.
int probeTableValue(int iTb, int side, uint64_t index);
// One signed byte of a block, or tbValueUnknown.
int fetchTablebaseByte(int iTb, int side, uint32_t block, uint32_t offset);
// Closes every open table file (each under its side's fileLock).
void closeTablebaseFiles();
// Empties the cache: all entries free, every registered side's buckets
// cleared, all files closed.
void resetTablebaseCache();
// Frees every registration (after emptying the cache, whose entries point
// into the buckets).
void dropTablebaseRegistrations();

// The material index: one level of counts of one kind of men.
struct CountArray {
  union Slot {
    CountArray* next;  // every level but the last
    int32_t table;     // the last: +iTb, -iTb (colours reversed) or 0
  };
  int32_t maxCount;
  Slot* slot;  // maxCount + 1 slots, allocated with the level
};
CountArray* newCountArray(int maxCount, int levelsBelow);
bool registerTableName(const TablebaseDescriptor* ptbd);
// Builds the material index on the first call.
void buildMaterialIndex();
// The leaf of ten counts (White P N B R Q, Black P N B R Q), or 0.
int materialIndexLeaf(const int counts[10]);

// The table side and index of a position.
struct TbLocation {
  int iTb;
  int side;      // table side
  int fileSide;  // the side whose file holds it (0 for sameMaterial)
  uint64_t index;
};
// Locates a position, finding its row by the row names rather than the
// material index (every row, registered or not); false when the material
// has no table, or no calculator.  The generator uses it to look up the
// values of the positions a capture or promotion leads to.
bool locateByName(const Position& p, int sideToMove, int enPassantSquare, TbLocation* out);
// The same for men already in square lists, with their counts (White P N
// B R Q, Black P N B R Q; at most three of a kind).
bool locateByNameInLists(const SquareList* white, const SquareList* black, const int counts[10], int sideToMove,
                         int enPassantSquare, TbLocation* out);
// The counts and square lists of a position; false when some kind has
// more than three men.
bool buildSquareLists(const Position& p, SquareList* white, SquareList* black, int counts[10]);
