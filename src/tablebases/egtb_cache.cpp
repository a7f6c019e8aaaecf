// The block cache: table files are read in blocks of 8192 bytes into
// entries of one memory block that the front end owns, shared by every
// table and every search thread.  Each registered table side has 32
// buckets (block & 31) chaining its cached blocks; one recency list over
// all entries picks the victim of a miss.
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/platform.h"
#include "tablebases/egtb_probe.h"
#include "tablebases/egtb_runtime.h"

TablebaseState tablebaseState;

namespace {

using platform::spinLock;
using platform::spinUnlock;

// kppkp with Black to move: these entries of the table files are wrong;
// they hold a value no stored byte maps to.
constexpr uint64_t kKppkpPatched[] = {56802428, 56811076, 56849992, 56858640, 59592489, 67775659, 71071628};
constexpr int kKppkpRow = 36;
constexpr int kKppkpPatchValue = -32639;

void unlinkFromRecency(TbCacheEntry* e) {
  if (e->lruPrev)
    e->lruPrev->lruNext = e->lruNext;
  else
    tablebaseState.ptbcHead = e->lruNext;
  if (e->lruNext)
    e->lruNext->lruPrev = e->lruPrev;
  else
    tablebaseState.ptbcTail = e->lruPrev;
  e->lruNext = e->lruPrev = nullptr;
}

void pushRecencyHead(TbCacheEntry* e) {
  e->lruPrev = nullptr;
  e->lruNext = tablebaseState.ptbcHead;
  if (tablebaseState.ptbcHead) tablebaseState.ptbcHead->lruPrev = e;
  tablebaseState.ptbcHead = e;
  if (!tablebaseState.ptbcTail) tablebaseState.ptbcTail = e;
}

void unlinkFromBucket(TbBucket& bucket, TbCacheEntry* e) {
  if (e->bucketPrev)
    e->bucketPrev->bucketNext = e->bucketNext;
  else
    bucket.head = e->bucketNext;
  if (e->bucketNext) e->bucketNext->bucketPrev = e->bucketPrev;
  e->bucketNext = e->bucketPrev = nullptr;
}

void pushBucketHead(TbBucket& bucket, TbCacheEntry* e) {
  e->bucketPrev = nullptr;
  e->bucketNext = bucket.head;
  if (bucket.head) bucket.head->bucketPrev = e;
  bucket.head = e;
}

// A free entry, or the least recently used one taken out of its bucket.
// Null when the cache holds no entry another thread is not using.
TbCacheEntry* takeEntry() {
  spinLock(tablebaseState.tbCacheLock);
  for (;;) {
    if (tablebaseState.tbCacheFreeList) {
      TbCacheEntry* e = tablebaseState.tbCacheFreeList;
      tablebaseState.tbCacheFreeList = e->lruNext;
      e->lruNext = nullptr;
      spinUnlock(tablebaseState.tbCacheLock);
      return e;
    }
    TbCacheEntry* victim = tablebaseState.ptbcTail;
    if (!victim) {
      // Every entry is being filled by another thread: wait for one.
      spinUnlock(tablebaseState.tbCacheLock);
      platform::cpuPause();
      spinLock(tablebaseState.tbCacheLock);
      continue;
    }
    const int32_t iTb = victim->iTb, side = victim->side;
    const uint32_t b = victim->block & (kTbBuckets - 1);
    spinUnlock(tablebaseState.tbCacheLock);
    // The victim's bucket before the cache lock; then check that the tail
    // did not change meanwhile.
    TbBucket& bucket = tablebaseState.tablebaseRuntime[iTb].buckets[side][b];
    spinLock(bucket.lock);
    spinLock(tablebaseState.tbCacheLock);
    if (tablebaseState.ptbcTail != victim || victim->iTb != iTb || victim->side != side ||
        (victim->block & (kTbBuckets - 1)) != b) {
      spinUnlock(bucket.lock);
      continue;
    }
    unlinkFromRecency(victim);
    spinUnlock(tablebaseState.tbCacheLock);
    unlinkFromBucket(bucket, victim);
    spinUnlock(bucket.lock);
    return victim;
  }
}

// Opens the extent's file if needed; called with the side's fileLock held,
// which it may release and take again.  False when the file cannot be
// opened (the lock is held again on return in every case).
bool ensureFileOpen(TbRuntime& rt, int side, int extent) {
  if (rt.file[side][extent]) return true;
  const char* name = rt.path[side][extent];
  if (!name || rt.failed[side][extent].load(std::memory_order_relaxed)) return false;
  std::FILE* f = platform::openRegularFile(name);
  if (!f) {
    // Out of handles, perhaps: close every table file and try once more.
    spinUnlock(rt.fileLock[side]);
    closeTablebaseFiles();
    spinLock(rt.fileLock[side]);
    if (rt.file[side][extent]) return true;
    f = platform::openRegularFile(name);
    if (!f) return false;
  }
  rt.file[side][extent] = f;
  return true;
}

// Reads block `block` of the side into the entry's data area; false on any
// failure.  Takes and releases the side's fileLock.
bool readBlock(int iTb, int side, uint32_t block, TbCacheEntry* entry) {
  const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
  TbRuntime& rt = tablebaseState.tablebaseRuntime[iTb];
  int extent = 0;
  uint32_t local = block;
  if (row.flags & splitFile) {
    extent = static_cast<int>(block >> kTbBlocksPerExtentShift);
    local = block & ((1u << kTbBlocksPerExtentShift) - 1);
  }
  if (extent >= kMaxExtents) return false;
  spinLock(rt.fileLock[side]);
  if (!ensureFileOpen(rt, side, extent)) {
    spinUnlock(rt.fileLock[side]);
    return false;
  }
  std::FILE* f = rt.file[side][extent];
  if (!rt.decoder[side][extent]) {
    bool ok = platform::fileSeek(f, static_cast<int64_t>(local) * kTbBlockBytes);
    size_t got = 0;
    if (ok) {
      got = std::fread(entry->data, 1, kTbBlockBytes, f);
      // The last block of a file may be short; what was not read is
      // unknown, never old data.
      if (got < static_cast<size_t>(kTbBlockBytes)) {
        ok = !std::ferror(f);
        std::clearerr(f);
      }
      entry->validBytes = static_cast<uint32_t>(got);
    }
    spinUnlock(rt.fileLock[side]);
    return ok;
  }
  // Compressed: read the block's bytes under the file lock, decode them
  // under no lock.
  const CompressedTableIndex* index = rt.decoder[side][extent];
  if (local >= index->blockCount) {
    spinUnlock(rt.fileLock[side]);
    return false;
  }
  const int32_t plainLength =
      local + 1 == index->blockCount ? index->lastPlainLength : index->blockSize;
  DecodeBlock* db = nullptr;
  spinLock(tablebaseState.decodeBlockPoolLock);
  for (DecodeBlock*& slot : tablebaseState.decodeBlockPool)
    if (slot) {
      db = slot;
      slot = nullptr;
      break;
    }
  spinUnlock(tablebaseState.decodeBlockPoolLock);
  if (!db) {
    spinUnlock(rt.fileLock[side]);
    return false;
  }
  resetDecodeBlock(db, entry->data);
  int32_t rc = readCompressedBlock(db, index, f, local);
  spinUnlock(rt.fileLock[side]);
  if (rc == 0) rc = decodeCompressedBlock(db, index, plainLength);
  spinLock(tablebaseState.decodeBlockPoolLock);
  for (DecodeBlock*& slot : tablebaseState.decodeBlockPool)
    if (!slot) {
      slot = db;
      break;
    }
  spinUnlock(tablebaseState.decodeBlockPoolLock);
  entry->validBytes = rc == 0 ? static_cast<uint32_t>(plainLength) : 0;
  return rc == 0;
}

}  // namespace

int fetchTablebaseByte(int iTb, int side, uint32_t block, uint32_t offset) {
  TbRuntime& rt = tablebaseState.tablebaseRuntime[iTb];
  TbBucket* buckets = rt.buckets[side];
  if (!buckets || tablebaseState.tbCacheEntryCount == 0) return tbValueUnknown;
  TbBucket& bucket = buckets[block & (kTbBuckets - 1)];

  spinLock(bucket.lock);
  for (TbCacheEntry* e = bucket.head; e; e = e->bucketNext) {
    if (e->block != block) continue;
    spinLock(tablebaseState.tbCacheLock);
    if (e != tablebaseState.ptbcHead) {
      unlinkFromRecency(e);
      pushRecencyHead(e);
    }
    spinUnlock(tablebaseState.tbCacheLock);
    if (e != bucket.head) {
      unlinkFromBucket(bucket, e);
      pushBucketHead(bucket, e);
    }
    const int value = offset < e->validBytes ? static_cast<int8_t>(e->data[offset]) : tbValueUnknown;
    spinUnlock(bucket.lock);
    return value;
  }
  spinUnlock(bucket.lock);

  TbCacheEntry* entry = takeEntry();
  entry->iTb = iTb;
  entry->side = side;
  entry->block = block;
  if (!readBlock(iTb, side, block, entry)) {
    // The extent is out of use until the tables are registered again.
    int extent = (tablebaseDescriptors[iTb].flags & splitFile) ? static_cast<int>(block >> kTbBlocksPerExtentShift) : 0;
    if (extent < kMaxExtents) rt.failed[side][extent].store(1, std::memory_order_relaxed);
    spinLock(tablebaseState.tbCacheLock);
    entry->lruNext = tablebaseState.tbCacheFreeList;
    tablebaseState.tbCacheFreeList = entry;
    spinUnlock(tablebaseState.tbCacheLock);
    return tbValueUnknown;
  }
  spinLock(bucket.lock);
  spinLock(tablebaseState.tbCacheLock);
  pushRecencyHead(entry);
  spinUnlock(tablebaseState.tbCacheLock);
  pushBucketHead(bucket, entry);
  const int value = offset < entry->validBytes ? static_cast<int8_t>(entry->data[offset]) : tbValueUnknown;
  spinUnlock(bucket.lock);
  return value;
}

int probeTableValue(int iTb, int side, uint64_t index) {
  const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
  if (row.flags & sameMaterial) side = 0;
  if (tablebaseState.tbCacheEntryCount == 0 || !tablebaseState.tablebaseRuntime[iTb].buckets[side])
    return tbValueUnknown;
  // An index past the table side's entries has no entry.
  if (row.m_rgcbLength[side] != 0 && index >= row.m_rgcbLength[side]) return tbValueUnknown;
  if (row.flags & wideEntries) {
    const uint64_t block = index >> 12;
    if (block > UINT32_MAX) return tbValueUnknown;
    const uint32_t offset = 2 * static_cast<uint32_t>(index & 4095);
    const int low = fetchTablebaseByte(iTb, side, static_cast<uint32_t>(block), offset);
    if (low == tbValueUnknown) return low;
    const int high = fetchTablebaseByte(iTb, side, static_cast<uint32_t>(block), offset + 1);
    if (high == tbValueUnknown) return high;
    return high * 256 + (low & 255);
  }
  if (iTb == kKppkpRow && side == 1)
    for (uint64_t patched : kKppkpPatched)
      if (index == patched) return kKppkpPatchValue;
  const uint64_t block = index >> 13;
  if (block > UINT32_MAX) return tbValueUnknown;
  const int c = fetchTablebaseByte(iTb, side, static_cast<uint32_t>(block), static_cast<uint32_t>(index & 8191));
  if (c == tbValueUnknown || c == 0) return c;
  if (c == 127) return tbValueUnknown;
  if (c == -127) return -32640;
  if (c == -128) return 32640;
  return c > 0 ? c + 32640 : c - 32640;
}

void closeTablebaseFiles() {
  if (tablebaseState.tbCacheEntryCount == 0) return;
  for (int iTb = 1; iTb < cTb; ++iTb) {
    TbRuntime& rt = tablebaseState.tablebaseRuntime[iTb];
    for (int side = 0; side < 2; ++side) {
      spinLock(rt.fileLock[side]);
      for (int e = 0; e < kMaxExtents; ++e) {
        if (rt.file[side][e]) std::fclose(rt.file[side][e]);
        rt.file[side][e] = nullptr;
      }
      spinUnlock(rt.fileLock[side]);
    }
  }
}

void resetTablebaseCache() {
  if (tablebaseState.tbCacheEntryCount == 0) return;
  closeTablebaseFiles();
  auto* data = reinterpret_cast<uint8_t*>(tablebaseState.tbCacheEntries) +
               tablebaseState.tbCacheEntryCount * kTbEntryHeaderBytes;
  for (int64_t i = 0; i < tablebaseState.tbCacheEntryCount; ++i) {
    TbCacheEntry& e = tablebaseState.tbCacheEntries[i];
    e.iTb = 0;
    e.side = 0;
    e.block = 0;
    e.validBytes = 0;
    e.data = data + i * kTbBlockRoom;
    e.lruPrev = e.bucketNext = e.bucketPrev = nullptr;
    e.lruNext = i + 1 < tablebaseState.tbCacheEntryCount ? &tablebaseState.tbCacheEntries[i + 1] : nullptr;
  }
  for (int iTb = 1; iTb < cTb; ++iTb)
    for (int side = 0; side < 2; ++side) {
      TbBucket* b = tablebaseState.tablebaseRuntime[iTb].buckets[side];
      if (!b) continue;
      for (int i = 0; i < kTbBuckets; ++i) {
        b[i].lock.store(0, std::memory_order_relaxed);
        b[i].head = nullptr;
      }
    }
  tablebaseState.ptbcHead = tablebaseState.ptbcTail = nullptr;
  tablebaseState.tbCacheFreeList = tablebaseState.tbCacheEntries;
}

void setTablebaseCache(void* memory, int64_t bytes) {
  closeTablebaseFiles();
  tablebaseState.tbCacheEntryCount = 0;
  tablebaseState.ptbcHead = tablebaseState.ptbcTail = nullptr;
  tablebaseState.tbCacheFreeList = nullptr;
  if (!memory || bytes < kTbEntryHeaderBytes) return;
  // The headers come first, one per entry, then the data areas in the
  // same order.  The memory is malloc'ed, so the headers are aligned.
  tablebaseState.tbCacheEntries = static_cast<TbCacheEntry*>(memory);
  tablebaseState.tbCacheEntryCount = bytes / kTbEntryBytes;
  resetTablebaseCache();
}

int64_t tablebaseCacheEntries() { return tablebaseState.tbCacheEntryCount; }
