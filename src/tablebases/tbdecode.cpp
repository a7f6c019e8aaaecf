// Decoder of compressed table files: the header check, the decode index,
// and the reading and decoding of single blocks.
#include "tablebases/tbdecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"

namespace {

// Places of the checks, the high part of every error code.
enum DecodePlace : int32_t {
  kPlaceOpenRequest = 800,
  kPlaceHeaderRead = 801,
  kPlaceBanner = 802,
  kPlaceBlockBits = 803,
  kPlaceDistanceCount = 804,
  kPlaceFormatBytes = 805,
  kPlaceHeaderTooSmall = 806,
  kPlaceHeaderPastFile = 807,
  kPlaceHeaderMemory = 808,
  kPlaceHeaderRest = 809,
  kPlaceHeaderChecksum = 810,
  kPlaceIndexMemory = 811,
  kPlaceOffsetMemory = 812,
  kPlaceLengthStream = 813,
  kPlaceCodeLengthRange = 815,
  kPlaceBlockCode = 816,
  // 823 is the decode blocks' allocation (kDecodeBlockAllocError).
  kPlaceReadTag = 830,
  kPlaceReadIndex = 831,
  kPlaceReadBlockNumber = 832,
  kPlaceReadBuffers = 833,
  kPlaceReadLength = 834,
  kPlaceReadSeek = 835,
  kPlaceReadBytes = 836,
  kPlaceDecodeTag = 840,
  kPlaceDecodeIndex = 841,
  kPlaceDecodeNoBlock = 842,
  kPlaceDecodeLength = 843,
  kPlaceDecodePastInput = 844,
  kPlaceDecodeDistance = 845,
  kPlaceHuffmanAllZero = 850,
  kPlaceHuffmanShortRun = 851,
  kPlaceHuffmanShortValue = 852,
  kPlaceHuffmanShortStream = 853,
  kPlaceHuffmanSubCodes = 854,
  kPlaceHuffmanLongRun = 855,
  kPlaceHuffmanLongStream = 856,
};

constexpr int32_t damaged(DecodePlace place) { return decodeErrorCode(place, kDecodeDamaged); }
constexpr int32_t readError(DecodePlace place) { return decodeErrorCode(place, kDecodeReadError); }
constexpr int32_t outOfMemory(DecodePlace place) { return decodeErrorCode(place, kDecodeOutOfMemory); }
constexpr int32_t badRequest(DecodePlace place) { return decodeErrorCode(place, kDecodeBadRequest); }

// T[v]: eight steps, each a shift right, XORed with 0xEDB88320 when the low
// bit was 0.  Built at compile time, so every thread reads it without a
// lock.
constexpr std::array<uint32_t, 256> checksumTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t c = v;
    for (int step = 0; step < 8; ++step) c = (c & 1) ? c >> 1 : (c >> 1) ^ 0xEDB88320u;
    t[v] = c;
  }
  return t;
}();

inline uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// ---------------------------------------------------------------------------
// Canonical Huffman decode tables.

// A cell no code has reached yet.
constexpr int16_t kUnsetCell = INT16_MIN;

// Fills `cells` (a first level of 2^firstBits cells, then pair cells up to
// `capacity`) from `count` code lengths of at most 31.  All lengths 0: every
// read gives symbol 0 and takes no bits.  One length: it must be 1, and
// every read gives that symbol without taking bits.  Otherwise the code
// must be complete.  False when the lengths form no such code.
bool buildDecodeTable(const uint8_t* lengths, int32_t count, int32_t firstBits, int16_t* cells,
                      int32_t capacity) {
  const int32_t firstCells = 1 << firstBits;
  int32_t lengthCount[kMaxCodeLength + 1] = {};
  int32_t used = 0, onlySymbol = 0;
  for (int32_t s = 0; s < count; ++s) {
    if (lengths[s] > kMaxCodeLength) return false;
    if (lengths[s] != 0) {
      ++lengthCount[lengths[s]];
      ++used;
      onlySymbol = s;
    }
  }
  if (used == 0) {
    std::fill(cells, cells + firstCells, int16_t(0));
    return true;
  }
  if (used == 1) {
    if (lengths[onlySymbol] != 1) return false;
    std::fill(cells, cells + firstCells, int16_t(onlySymbol * 32));
    return true;
  }
  // Complete: at every length the codes pair up into the length above, and
  // a single code remains at the root.
  int64_t carry = 0;
  for (int32_t len = kMaxCodeLength; len >= 1; --len) {
    carry += lengthCount[len];
    if (carry & 1) return false;
    carry >>= 1;
  }
  if (carry != 1) return false;

  uint32_t nextCode[kMaxCodeLength + 2] = {};
  uint32_t code = 0;
  for (int32_t len = 1; len <= kMaxCodeLength; ++len) {
    code = (code + uint32_t(lengthCount[len - 1])) << 1;
    nextCode[len] = code;
  }
  std::fill(cells, cells + capacity, kUnsetCell);
  int32_t nextPair = firstCells;
  for (int32_t s = 0; s < count; ++s) {
    const int32_t len = lengths[s];
    if (len == 0) continue;
    const uint32_t c = nextCode[len]++;
    if (len <= firstBits) {
      const uint32_t first = c << (firstBits - len);
      std::fill(cells + first, cells + first + (1u << (firstBits - len)), int16_t(s * 32 + len));
      continue;
    }
    // The first firstBits bits choose the first-level cell, every further
    // bit one cell of a pair.
    int32_t cell = int32_t(c >> (len - firstBits));
    for (int32_t bit = len - firstBits - 1; bit >= 0; --bit) {
      int16_t& here = cells[cell];
      if (here == kUnsetCell) {
        if (nextPair + 2 > capacity) return false;
        cells[nextPair] = cells[nextPair + 1] = kUnsetCell;
        here = int16_t(-nextPair);
        nextPair += 2;
      } else if (here >= 0) {
        return false;
      }
      cell = -here + int32_t((c >> bit) & 1);
    }
    if (cells[cell] != kUnsetCell) return false;
    cells[cell] = int16_t(s);
  }
  for (int32_t i = 0; i < nextPair; ++i)
    if (cells[i] == kUnsetCell) return false;
  return true;
}

// ---------------------------------------------------------------------------
// The header's bit streams.

inline void fillBits(BitReader* r) {
  while (r->count <= 24) {
    uint32_t byte = 0;
    if (r->next < r->end) {
      byte = *r->next++;
    } else {
      r->phantom += 8;
    }
    r->buffer |= byte << (24 - r->count);
    r->count += 8;
  }
}

inline void dropBits(BitReader* r, int32_t n) {
  r->buffer = n >= 32 ? 0 : r->buffer << n;
  r->count -= n;
  if (r->count < r->phantom) {
    r->overrun = true;
    r->phantom = r->count;
  }
}

inline uint32_t peekBits(BitReader* r, int32_t n) {
  fillBits(r);
  return n == 0 ? 0 : r->buffer >> (32 - n);
}

// A symbol of a table built with `firstBits` first-level bits.
int32_t readSymbol(BitReader* r, const int16_t* cells, int32_t firstBits) {
  int32_t cell = cells[peekBits(r, firstBits)];
  if (cell >= 0) {
    dropBits(r, cell & 31);
    return cell >> 5;
  }
  dropBits(r, firstBits);
  while (cell < 0) cell = cells[-cell + int32_t(readBits(r, 1))];
  return cell;
}

// Lengths of code A (symbols 0-63) and code B: an 8-bit first level and
// room for the pairs of 64 symbols.
constexpr int32_t kSubCodeBits = 8;
constexpr int32_t kSubCodeCells = (1 << kSubCodeBits) + 128;

}  // namespace

void initBitReader(BitReader* reader, const uint8_t* data, size_t size) {
  *reader = BitReader{0, 0, 0, data, data + size, false};
}

uint32_t readBits(BitReader* reader, int32_t n) {
  if (n > 16) {
    uint32_t high = readBits(reader, n - 16);
    return high << 16 | readBits(reader, 16);
  }
  uint32_t v = peekBits(reader, n);
  dropBits(reader, n);
  return v;
}

int32_t readHuffmanTables(BitReader* reader, uint8_t* lengths, int32_t count) {
  if (readBits(reader, 1) == 1) {
    std::memset(lengths, 0, size_t(count));
    return reader->overrun ? damaged(kPlaceHuffmanAllZero) : 0;
  }
  if (count <= 128) {
    const int32_t width = int32_t(readBits(reader, 5));
    for (int32_t i = 0; i < count;) {
      uint32_t v = readBits(reader, width);
      if (v == 0) {
        const int32_t run = 1 + int32_t(readBits(reader, 4));
        if (run > count - i) return damaged(kPlaceHuffmanShortRun);
        std::memset(lengths + i, 0, size_t(run));
        i += run;
      } else {
        if (v > uint32_t(kMaxCodeLength)) return damaged(kPlaceHuffmanShortValue);
        lengths[i++] = uint8_t(v);
      }
      if (reader->overrun) return damaged(kPlaceHuffmanShortStream);
    }
    return 0;
  }
  uint8_t subLengths[128];
  if (int32_t rc = readHuffmanTables(reader, subLengths, 128)) return rc;
  int16_t codeA[kSubCodeCells], codeB[kSubCodeCells];
  if (!buildDecodeTable(subLengths, 64, kSubCodeBits, codeA, kSubCodeCells) ||
      !buildDecodeTable(subLengths + 64, 64, kSubCodeBits, codeB, kSubCodeCells))
    return damaged(kPlaceHuffmanSubCodes);
  for (int32_t i = 0; i < count;) {
    const int32_t s = readSymbol(reader, codeA, kSubCodeBits);
    if (s <= 31) {
      lengths[i++] = uint8_t(s);
    } else {
      const int32_t g = readSymbol(reader, codeB, kSubCodeBits);
      uint64_t run;
      if (g <= 31)
        run = uint64_t(g) + 2;
      else if (g == 32)
        run = 34;
      else
        run = (uint64_t(1) << (g - 32)) + 33 + readBits(reader, g - 32);
      if (run > uint64_t(count - i)) return damaged(kPlaceHuffmanLongRun);
      std::memset(lengths + i, s - 32, size_t(run));
      i += int32_t(run);
    }
    if (reader->overrun) return damaged(kPlaceHuffmanLongStream);
  }
  return 0;
}

uint32_t blockChecksum(const uint8_t* bytes, size_t length) {
  uint32_t c = 0;
  for (size_t i = 0; i < length; ++i) c = checksumTable[(c ^ bytes[i]) & 255] ^ (c >> 8);
  return c;
}

// ---------------------------------------------------------------------------
// Opening a file.

namespace {

struct HeaderBuffer {
  void operator()(uint8_t* p) const { delete[] p; }
};

struct IndexOwner {
  void operator()(CompressedTableIndex* p) const { freeCompressedTable(p); }
};

// 58 printable characters, CR, LF and four zero bytes.
bool bannerShapeHolds(const uint8_t* banner) {
  for (int32_t i = 0; i < 58; ++i)
    if (banner[i] < 0x20 || banner[i] > 0x7E) return false;
  if (banner[58] != '\r' || banner[59] != '\n') return false;
  for (int32_t i = 60; i < kCompressedBannerBytes; ++i)
    if (banner[i] != 0) return false;
  return true;
}

}  // namespace

int32_t openCompressedTable(CompressedTableIndex** out, std::FILE* file) {
  if (out == nullptr) return badRequest(kPlaceOpenRequest);
  *out = nullptr;
  if (file == nullptr) return readError(kPlaceHeaderRead);
  uint8_t fixed[kCompressedFixedHeaderBytes];
  if (std::fread(fixed, 1, sizeof fixed, file) != sizeof fixed) return readError(kPlaceHeaderRead);
  if (!bannerShapeHolds(fixed)) return readError(kPlaceBanner);
  const uint32_t headerBytes = bigEndian32(fixed + 64);
  const int32_t blockBits = fixed[70];
  if (blockBits > kCompressedMaxBlockBits || headerBytes < uint32_t(kCompressedMinHeaderBytes))
    return damaged(kPlaceBlockBits);
  if (fixed[71] != kBackReferenceDistances) return damaged(kPlaceDistanceCount);
  if (fixed[76] != 0x00 || fixed[77] != 0x40 || fixed[78] != 0x01 || fixed[79] != 0xF5)
    return damaged(kPlaceFormatBytes);
  const uint32_t blockCount = bigEndian32(fixed + 72);

  // The header holds the fixed part, eight bytes per block, the lengths and
  // distances, at least one bit of code lengths and the checksum.
  const uint64_t lengthBits = (uint64_t(blockCount) + 1 + kBackReferenceDistances) * uint64_t(blockBits);
  const uint64_t codeStart = kCompressedFixedHeaderBytes + 8 * uint64_t(blockCount) + (lengthBits + 7) / 8;
  if (codeStart + 1 + 4 > headerBytes) return damaged(kPlaceHeaderTooSmall);
  const int64_t fileBytes = platform::fileSize(file);
  if (fileBytes >= 0 && int64_t(headerBytes) > fileBytes) return readError(kPlaceHeaderPastFile);

  std::unique_ptr<uint8_t[], HeaderBuffer> header(new (std::nothrow) uint8_t[headerBytes]);
  if (!header) return outOfMemory(kPlaceHeaderMemory);
  std::memcpy(header.get(), fixed, sizeof fixed);
  const size_t rest = headerBytes - sizeof fixed;
  if (std::fread(header.get() + sizeof fixed, 1, rest, file) != rest) return readError(kPlaceHeaderRest);
  if (blockChecksum(header.get(), headerBytes - 4) != bigEndian32(header.get() + headerBytes - 4))
    return damaged(kPlaceHeaderChecksum);

  std::unique_ptr<CompressedTableIndex, IndexOwner> index(new (std::nothrow) CompressedTableIndex{});
  if (!index) return outOfMemory(kPlaceIndexMemory);
  index->blockOffsets = new (std::nothrow) uint64_t[uint64_t(blockCount) + 1];
  if (index->blockOffsets == nullptr) return outOfMemory(kPlaceOffsetMemory);
  index->blockBits = blockBits;
  index->blockSize = 1 << blockBits;
  index->blockCount = blockCount;

  // Lengths and distances; the stream ends where the code lengths begin.
  BitReader reader;
  const uint8_t* lengthStream = header.get() + kCompressedFixedHeaderBytes + 8 * uint64_t(blockCount);
  initBitReader(&reader, lengthStream, size_t(header.get() + codeStart - lengthStream));
  for (uint64_t i = 0; i <= blockCount; ++i) {
    const uint32_t v = readBits(&reader, blockBits);
    index->blockOffsets[i] = v == 0 ? uint64_t(index->blockSize) : v;
  }
  for (int32_t j = 0; j < kBackReferenceDistances; ++j) index->distances[j] = -int32_t(readBits(&reader, blockBits));
  if (reader.overrun) return damaged(kPlaceLengthStream);

  // The code lengths, up to the checksum.
  uint8_t codeLengths[kHuffmanSymbols];
  initBitReader(&reader, header.get() + codeStart, size_t(headerBytes - 4 - codeStart));
  if (int32_t rc = readHuffmanTables(&reader, codeLengths, kHuffmanSymbols)) return rc;
  for (int32_t s = 0; s < kHuffmanSymbols; ++s)
    if (codeLengths[s] > kMaxCodeLength) return damaged(kPlaceCodeLengthRange);
  if (!buildDecodeTable(codeLengths, kHuffmanSymbols, kDecodeTableBits, index->decodeTable,
                        kDecodeTableCells + kDecodeExtraCells))
    return damaged(kPlaceBlockCode);

  index->lastPlainLength = int32_t(index->blockOffsets[blockCount]);
  uint64_t offset = headerBytes;
  for (uint64_t i = 0; i <= blockCount; ++i) {
    const uint64_t length = index->blockOffsets[i];
    index->blockOffsets[i] = offset;
    offset += length;
  }
  index->magic = DECODE_MAGIC;
  *out = index.release();
  return 0;
}

void freeCompressedTable(CompressedTableIndex* index) {
  if (index == nullptr) return;
  delete[] index->blockOffsets;
  delete index;
}

uint64_t compressedPlainBytes(const CompressedTableIndex* index) {
  if (index->blockCount == 0) return 0;
  return uint64_t(index->blockCount - 1) * uint64_t(index->blockSize) + uint64_t(index->lastPlainLength);
}

uint64_t compressedFileBytes(const CompressedTableIndex* index) { return index->blockOffsets[index->blockCount]; }

// ---------------------------------------------------------------------------
// Decode blocks.

DecodeBlock* newDecodeBlock() {
  DecodeBlock* block = new (std::nothrow) DecodeBlock;
  if (block != nullptr) resetDecodeBlock(block, nullptr);
  return block;
}

void freeDecodeBlock(DecodeBlock* block) { delete block; }

void resetDecodeBlock(DecodeBlock* block, uint8_t* output) {
  block->outputStart = nullptr;
  block->storedBytes = -1;
  block->plainLengthCopy = -1;
  block->blockNumber = -1;
  block->outputBuffer = output;
  block->plainLength = 0;
  block->inputBuffer = block->input;
  block->compressedLength = 0;
  block->outputPosition = nullptr;
  block->pendingSource = nullptr;
  block->pendingCount = 0;
  block->bitBuffer = 0;
  block->bitCount = 0;
  block->inputPosition = nullptr;
  block->lastBlockRead = -1;
  block->magic = DECODE_BLOCK_MAGIC;
}

namespace {

// Forgets the block read, so that a decode call without a new read is
// refused.
void dropBlock(DecodeBlock* block) {
  block->outputStart = nullptr;
  block->blockNumber = -1;
  block->lastBlockRead = -1;
}

}  // namespace

int32_t readCompressedBlock(DecodeBlock* block, const CompressedTableIndex* index, std::FILE* file,
                            uint32_t blockNumber) {
  if (block == nullptr || block->magic != DECODE_BLOCK_MAGIC) return badRequest(kPlaceReadTag);
  dropBlock(block);
  if (index == nullptr || index->magic != DECODE_MAGIC) return badRequest(kPlaceReadIndex);
  if (blockNumber >= index->blockCount) return badRequest(kPlaceReadBlockNumber);
  if (block->inputBuffer != block->input || block->outputBuffer == nullptr) return badRequest(kPlaceReadBuffers);

  const int32_t plainLength = blockNumber == index->blockCount - 1 ? index->lastPlainLength : index->blockSize;
  const uint64_t compressedLength = index->blockOffsets[blockNumber + 1] - index->blockOffsets[blockNumber];
  // The buffers hold blocks of the registered size only.
  if (plainLength > kCompressedBlockBytes || compressedLength > uint64_t(kCompressedBlockBytes))
    return badRequest(kPlaceReadLength);

  if (!platform::fileSeek(file, int64_t(index->blockOffsets[blockNumber]))) return readError(kPlaceReadSeek);
  if (std::fread(block->input, 1, size_t(compressedLength), file) != compressedLength)
    return readError(kPlaceReadBytes);
  // The reader's look-ahead sees zeros, never an earlier block's bytes.
  std::memset(block->input + compressedLength, 0, kDecodeLookahead);

  block->outputStart = block->outputBuffer;
  block->blockNumber = int32_t(blockNumber);
  block->lastBlockRead = int32_t(blockNumber);
  block->plainLength = plainLength;
  block->plainLengthCopy = plainLength;
  block->compressedLength = int32_t(compressedLength);
  block->pendingSource = nullptr;
  block->pendingCount = 0;
  block->bitBuffer = 0;
  block->bitCount = 0;
  block->inputPosition = nullptr;
  if (int32_t(compressedLength) == plainLength) {
    std::memcpy(block->outputStart, block->input, size_t(plainLength));
    block->storedBytes = plainLength;
    block->outputPosition = block->outputStart + plainLength;
  } else {
    block->storedBytes = 0;
    block->outputPosition = block->outputStart;
  }
  return 0;
}

namespace {

// The back reference at `to` from `from`, `count` bytes, copied forward
// byte by byte in effect: a source closer than the count repeats the bytes
// just written.  Returns the new output position.
inline uint8_t* copyForward(uint8_t* to, const uint8_t* from, int32_t count) {
  if (to - from >= count) {
    std::memcpy(to, from, size_t(count));
  } else {
    for (int32_t i = 0; i < count; ++i) to[i] = from[i];
  }
  return to + count;
}

// Copies a back reference towards the end E.  One longer than 16 bytes
// stops at E and leaves the rest pending; a shorter one is completed (at
// most 15 bytes past E, inside the output's room).
inline uint8_t* copyReference(DecodeBlock* block, uint8_t* pos, const uint8_t* source, int32_t count,
                              const uint8_t* end) {
  if (count > 16 && count > end - pos) {
    const int32_t now = int32_t(end - pos);
    block->pendingSource = source + now;
    block->pendingCount = count - now;
    return copyForward(pos, source, now);
  }
  block->pendingSource = nullptr;
  block->pendingCount = 0;
  return copyForward(pos, source, count);
}

}  // namespace

int32_t decodeCompressedBlock(DecodeBlock* block, const CompressedTableIndex* index, int32_t length) {
  if (block == nullptr || block->magic != DECODE_BLOCK_MAGIC) return badRequest(kPlaceDecodeTag);
  if (index == nullptr || index->magic != DECODE_MAGIC) return badRequest(kPlaceDecodeIndex);
  if (block->outputStart == nullptr || block->blockNumber < 0 || block->blockNumber != block->lastBlockRead)
    return badRequest(kPlaceDecodeNoBlock);
  if (length < 1 || length > block->plainLength) return badRequest(kPlaceDecodeLength);

  uint8_t* const start = block->outputStart;
  uint8_t* const end = start + length;
  uint8_t* pos = block->outputPosition;
  if (pos >= end) return 0;

  const uint8_t* const input = block->input;
  // Refills may fetch up to the look-ahead past the compressed bytes; a
  // stream that needs more is damaged.
  const uint8_t* const inputLimit = input + block->compressedLength + kDecodeLookahead;
  const uint64_t inputBits = uint64_t(block->compressedLength) * 8;
  const int16_t* const cells = index->decodeTable;

  uint32_t buffer;
  int32_t count;
  const uint8_t* in;
  if (pos == start) {
    buffer = bigEndian32(input);
    count = 32;
    in = input + 4;
  } else {
    buffer = block->bitBuffer;
    count = block->bitCount;
    in = block->inputPosition;
    if (block->pendingCount > 0) pos = copyReference(block, pos, block->pendingSource, block->pendingCount, end);
  }

  int32_t rc = 0;
  // Takes n bits (at most 16) off the buffer and keeps at least 16 there.
  auto consume = [&](int32_t n) -> bool {
    buffer = n >= 32 ? 0 : buffer << n;
    count -= n;
    if (count < 16) {
      if (in + 2 > inputLimit) return false;
      buffer |= (uint32_t(in[0]) << 8 | in[1]) << (16 - count);
      in += 2;
      count += 16;
    }
    return true;
  };
  auto take = [&](int32_t n, uint32_t* value) -> bool {
    *value = n == 0 ? 0 : buffer >> (32 - n);
    return consume(n);
  };

  while (pos < end) {
    // The symbol: one look-up for codes of up to 13 bits, then one pair
    // step per further bit.
    int32_t cell = cells[buffer >> (32 - kDecodeTableBits)];
    int32_t symbol;
    if (cell >= 0) {
      symbol = cell >> 5;
      if (!consume(cell & 31)) {
        rc = damaged(kPlaceDecodePastInput);
        break;
      }
    } else {
      bool ok = consume(kDecodeTableBits);
      while (ok && cell < 0) {
        uint32_t bit = 0;
        ok = take(1, &bit);
        cell = cells[-cell + int32_t(bit)];
      }
      if (!ok) {
        rc = damaged(kPlaceDecodePastInput);
        break;
      }
      symbol = cell;
    }

    if (symbol < 256) {
      *pos++ = uint8_t(symbol);
      continue;
    }
    const int32_t t = symbol - 256;
    const int32_t c = t & 31;
    int32_t copyLength;
    bool ok = true;
    if (c <= 14) {
      copyLength = c + 1;
    } else if (c <= 30) {
      uint32_t extra = 0;
      ok = take(c - 14, &extra);
      copyLength = (1 << (c - 14)) + 14 + int32_t(extra);
    } else {
      uint32_t high = 0, low = 0;
      ok = take(16, &high) && take(1, &low);
      copyLength = (1 << 17) + 14 + int32_t(high << 1 | low);
    }
    if (!ok) {
      rc = damaged(kPlaceDecodePastInput);
      break;
    }
    const int32_t distance = -index->distances[t >> 5];
    if (distance < 1 || distance > pos - start) {
      rc = damaged(kPlaceDecodeDistance);
      break;
    }
    pos = copyReference(block, pos, pos - distance, copyLength, end);
  }

  // Codes that used bits past the compressed bytes read the look-ahead.
  if (rc == 0 && uint64_t(in - input) * 8 - uint64_t(count) > inputBits) rc = damaged(kPlaceDecodePastInput);
  if (rc != 0) {
    dropBlock(block);
    return rc;
  }
  block->outputPosition = pos;
  block->bitBuffer = buffer;
  block->bitCount = count;
  block->inputPosition = in;
  return 0;
}
