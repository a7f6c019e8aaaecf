// Registration: the table files of every row are looked for in a list of
// directories, checked (size, compressed header and blocks) and entered
// into the material index and the rows' run-time state.  A missing file is
// no error; a file that is there but wrong ends the process with a "*** "
// line, as the user must replace it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/edition.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tablebases/egtb_probe.h"
#include "tablebases/egtb_runtime.h"

namespace {

[[noreturn]] void fatal() {
  std::fflush(stdout);
  std::exit(1);
}

char extentLetter(int extent) { return extent < 10 ? static_cast<char>('0' + extent) : static_cast<char>('a' + extent - 10); }

// The raw file name of a side and extent within the directory.
std::string rawName(const std::string& directory, const TablebaseDescriptor& row, int side, int extent) {
  std::string name = row.name;
  if (row.flags & splitFile) {
    name += '.';
    name += extentLetter(extent);
  }
  name += side == 0 ? ".nbw" : ".nbb";
  return platform::joinPath(directory, name);
}

// The compressed names tried after the raw one, in order.
int compressedNames(const std::string& raw, const TablebaseDescriptor& row, std::string out[4]) {
  int n = 0;
  out[n++] = raw + ".emd";  // kpk.nbw.emd
  const size_t dot = raw.size() - 4;  // the "." of ".nbw"
  std::string underscore = raw;
  underscore[dot] = '_';
  std::string joined = raw.substr(0, dot) + raw.substr(dot + 1) + ".emd";  // kpknbw.emd
  if (isOlderEdition()) {
    out[n++] = joined;
    return n;
  }
  if (!(row.flags & splitFile)) {
    out[n++] = underscore + ".emd";  // kpk_nbw.emd
    out[n++] = underscore + "_emd";  // kpk_nbw_emd
  }
  if (row.iTb <= 145) out[n++] = joined;
  return n;
}

// Extent k of a split side holds 2^31 entries (2^30 of 16 bits).
uint64_t fullExtentEntries(const TablebaseDescriptor& row) {
  return (row.flags & wideEntries) ? uint64_t(1) << 30 : uint64_t(1) << 31;
}

// The length of an open table file; a file that cannot be measured ends
// the process.
uint64_t measuredFileSize(std::FILE* f, const std::string& name) {
  const int64_t size = platform::fileSize(f);
  if (size < 0) {
    std::printf("*** Seek in %s failed\n", name.c_str());
    fatal();
  }
  return static_cast<uint64_t>(size);
}

[[noreturn]] void corrupted(const char* name, uint64_t full, uint64_t expected, uint64_t found) {
  std::printf("*** %s corrupted %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", name, full, expected, found);
  fatal();
}

void freeRegistration(TbRuntime& rt) {
  for (int side = 0; side < 2; ++side) {
    if (rt.buckets[side]) {
      for (int i = 0; i < kTbBuckets; ++i) rt.buckets[side][i].lock.store(0, std::memory_order_relaxed);
      std::free(rt.buckets[side]);
      rt.buckets[side] = nullptr;
    }
    for (int e = 0; e < kMaxExtents; ++e) {
      if (rt.file[side][e]) std::fclose(rt.file[side][e]);
      rt.file[side][e] = nullptr;
      std::free(rt.path[side][e]);
      rt.path[side][e] = nullptr;
      freeCompressedTable(rt.decoder[side][e]);
      rt.decoder[side][e] = nullptr;
      rt.failed[side][e].store(0, std::memory_order_relaxed);
    }
  }
}

}  // namespace

void* allocateOrDie(size_t bytes) {
  void* p = std::calloc(1, bytes);
  if (!p) {
    std::printf("*** Cannot allocate %d bytes of memory\n", static_cast<int>(bytes));
    fatal();
  }
  return p;
}

void checkTableSize(int iTb, int side, uint64_t found, const char* name) {
  const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
  uint64_t expected = row.m_rgcbLength[side];
  uint64_t full = expected;
  bool ok;
  if (row.flags & splitFile) {
    full = fullExtentEntries(row);
    expected %= full;
    ok = found == full || found == expected;
  } else {
    ok = found == expected;
  }
  if (!ok) corrupted(name, full, expected, found);
}

int registerTableFile(const char* directory, int iTb, int side, int extent) {
  const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
  TbRuntime& rt = tablebaseState.tablebaseRuntime[iTb];
  if (row.flags & sameMaterial) side = 0;
  if (rt.path[side][extent]) return 1;
  // Drive letters do not exist here: the platform layer reads "C:\" and the
  // like as the current directory.
  std::string name = rawName(directory, row, side, extent);
  CompressedTableIndex* decoder = nullptr;
  // Only a regular file is a table file: a FIFO or a directory of the
  // name is not found, as a missing file is.
  std::FILE* f = platform::openRegularFile(name);
  if (f) {
    const uint64_t length = row.m_rgcbLength[side];
    if (!(row.flags & wideEntries) && length != 0 && length < (uint64_t(1) << 31))
      checkTableSize(iTb, side, measuredFileSize(f, name), name.c_str());
  } else {
    std::string names[4];
    const int n = compressedNames(name, row, names);
    for (int i = 0; i < n && !f; ++i) {
      f = platform::openRegularFile(names[i]);
      if (f) name = names[i];
    }
    if (!f) return 0;
    ++tablebaseState.tbCompressedFiles;
    const int32_t rc = openCompressedTable(&decoder, f);
    if (rc != 0) {
      std::printf("*** Unable to read %s - ", name.c_str());
      switch (decodeErrorKindOf(rc)) {
        case kDecodeReadError: std::printf("read error\n"); break;
        case kDecodeOutOfMemory: std::printf("out of memory\n"); break;
        case kDecodeDamaged: std::printf("file broken\n"); break;
        default: std::printf("error %d\n", rc); break;
      }
      fatal();
    }
    if (decoder->blockSize != kCompressedBlockBytes) {
      std::printf("*** %s: Unsupported block size %d\n", name.c_str(), decoder->blockSize);
      fatal();
    }
    if (row.m_rgcbLength[side] != 0) {
      uint64_t entries = compressedPlainBytes(decoder);
      if (row.flags & wideEntries) entries /= 2;
      checkTableSize(iTb, side, entries, name.c_str());
    }
    // A file cut short holds its header but not every block: the blocks
    // past its end could never be read.
    const uint64_t needed = compressedFileBytes(decoder);
    const uint64_t size = measuredFileSize(f, name);
    if (size < needed) corrupted(name.c_str(), needed, needed, size);
  }
  std::fclose(f);
  if (!registerTableName(&row)) {
    std::printf("*** Unable to register %s\n", name.c_str());
    fatal();
  }
  rt.path[side][extent] = static_cast<char*>(allocateOrDie(name.size() + 1));
  std::memcpy(rt.path[side][extent], name.c_str(), name.size() + 1);
  if (!rt.buckets[side]) rt.buckets[side] = static_cast<TbBucket*>(allocateOrDie(sizeof(TbBucket) * kTbBuckets));
  rt.decoder[side][extent] = decoder;
  return 1;
}

void dropTablebaseRegistrations() {
  // The cache's entries point into the buckets freed below.
  resetTablebaseCache();
  closeTablebaseFiles();
  tablebaseState.tbCacheLock.store(0, std::memory_order_relaxed);
  tablebaseState.decodeBlockPoolLock.store(0, std::memory_order_relaxed);
  for (int iTb = 0; iTb < cTb; ++iTb) {
    TbRuntime& rt = tablebaseState.tablebaseRuntime[iTb];
    rt.fileLock[0].store(0, std::memory_order_relaxed);
    rt.fileLock[1].store(0, std::memory_order_relaxed);
    freeRegistration(rt);
  }
  for (DecodeBlock*& slot : tablebaseState.decodeBlockPool) {
    freeDecodeBlock(slot);
    slot = nullptr;
  }
}

int initTablebases(const char* paths) {
  // The file limit is the process's: raised once a run.
  static bool firstCall = true;
  if (firstCall) {
    // A full set of six-men tables has more files than the usual limit.
    platform::raiseOpenFileLimit();
    firstCall = false;
  }
  dropTablebaseRegistrations();
  initIndexTables();
  buildMaterialIndex();
  if (!paths) return 0;

  const int rows = tablebaseRowsInUse();
  int largest = 0;
  const char* p = paths;
  for (;;) {
    const char* end = p;
    while (*end && *end != ',' && *end != ';') ++end;
    const std::string directory(p, end);
    for (int iTb = 1; iTb < rows; ++iTb) {
      const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
      for (int side = 0; side < 2; ++side) {
        if (side == 1 && (row.flags & sameMaterial)) break;
        const int n = std::min(extentCount(row, side), kMaxExtents);
        int registered = 0;
        for (int e = 0; e < n; ++e) {
          if (!registerTableFile(directory.c_str(), iTb, side, e)) break;
          ++registered;
        }
        if (registered > 0 && iTb > largest) largest = iTb;
      }
    }
    if (!*end) break;
    p = end + 1;
  }

  if (tablebaseState.tbCompressedFiles != 0)
    for (DecodeBlock*& slot : tablebaseState.decodeBlockPool)
      if (!slot) {
        slot = newDecodeBlock();
        if (!slot) {
          std::printf("*** Cannot allocate decode block: error code %d\n", kDecodeBlockAllocError);
          fatal();
        }
      }

  if (isOlderEdition()) return largest > 35 ? 5 : largest >= 6 ? 4 : largest >= 1 ? 3 : 0;
  return largest >= 146 ? 6 : largest >= 36 ? 5 : largest >= 6 ? 4 : largest >= 1 ? 3 : 0;
}
