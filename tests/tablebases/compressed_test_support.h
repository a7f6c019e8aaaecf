// Test support for compressed table files: a bit writer, a builder that
// lays out a file field by field as the format describes it, and helpers
// that open an image in memory and decode all of its blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "tablebases/tbdecode.h"

namespace cmptest {

// Bits, most significant first.
struct Bits {
  std::vector<uint8_t> bytes;
  uint64_t count = 0;

  Bits& put(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (count % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (count % 8));
      ++count;
    }
    return *this;
  }
  // A text of '0' and '1'; blanks are skipped.
  Bits& put(const std::string& text) {
    for (char c : text)
      if (c == '0' || c == '1') put(c == '1', 1);
    return *this;
  }
};

// The 1024 code lengths in the long form over two fixed codes: code A and
// code B give all 64 of their symbols 6-bit codes (the symbol itself), so
// their 128 lengths are 128 values 6 in the short form of width 3.  Runs of
// two or more zeros go through A's symbol 32 and a run symbol of B.
inline void putCodeLengths(Bits& bits, const std::vector<int>& lengths) {
  bits.put(0, 1);
  bits.put(0, 1).put(3, 5);
  for (int i = 0; i < 128; ++i) bits.put(6, 3);
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 1;
    while (lengths[i] == 0 && i + run < lengths.size() && lengths[i + run] == 0) ++run;
    if (run == 1) {
      bits.put(uint64_t(lengths[i]), 6);
      ++i;
      continue;
    }
    bits.put(32, 6);
    if (run <= 33) {
      bits.put(run - 2, 6);
    } else if (run == 34) {
      bits.put(32, 6);
    } else {
      int g = 33;
      while (run >= (uint64_t(1) << (g - 32)) + 33 + (uint64_t(1) << (g - 32))) ++g;
      bits.put(uint64_t(g), 6).put(run - ((uint64_t(1) << (g - 32)) + 33), g - 32);
    }
    i += run;
  }
}

inline std::vector<int> noLengths() { return std::vector<int>(kHuffmanSymbols, 0); }

// A file built field by field.  `codeLengthBits` holds the code-length
// stream; the checksum is computed unless `keepChecksum` is set.
struct FileBuilder {
  std::string banner = "Hand-made table file for the decoder's own tests, v1 2026 ";  // 58
  uint8_t blockBits = 13;
  uint8_t distanceCount = 24;
  uint8_t format[4] = {0x00, 0x40, 0x01, 0xF5};
  std::vector<uint32_t> distances = std::vector<uint32_t>(24, 1);
  Bits codeLengthBits;
  // The blocks' bytes as stored and the plain length of the last one.
  std::vector<std::vector<uint8_t>> blocks;
  uint32_t lastPlainLength = 0;
  // When not empty: the compressed lengths of blocks whose bytes the test
  // writes itself (in place of `blocks`).
  std::vector<uint32_t> blockLengths;
  // Overrides: the block count and header size written (0: the true ones).
  uint32_t blockCountField = 0;
  uint32_t headerSizeField = 0;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> file;
    file.reserve(80 + 8 * (blocks.size() + blockLengths.size()) + 4096);
    file.assign(80, 0);
    std::memcpy(file.data(), banner.data(), std::min<size_t>(banner.size(), 58));
    file[58] = '\r';
    file[59] = '\n';
    file[70] = blockBits;
    file[71] = distanceCount;
    std::vector<uint32_t> sizes = blockLengths;
    if (sizes.empty())
      for (const auto& block : blocks) sizes.push_back(uint32_t(block.size()));
    const uint32_t n = blockCountField ? blockCountField : uint32_t(sizes.size());
    putBig(file, 72, n);
    std::memcpy(file.data() + 76, format, 4);
    // An overridden count describes blocks the header has no room for.
    file.insert(file.end(), 8 * sizes.size(), uint8_t(0xA5));
    Bits lengths;
    const uint32_t mask = (1u << blockBits) - 1;
    for (uint32_t size : sizes) lengths.put(size & mask, blockBits);
    lengths.put(lastPlainLength & mask, blockBits);
    for (uint32_t d : distances) lengths.put(d, blockBits);
    file.insert(file.end(), lengths.bytes.begin(), lengths.bytes.end());
    file.insert(file.end(), codeLengthBits.bytes.begin(), codeLengthBits.bytes.end());
    const uint32_t header = uint32_t(file.size() + 4);
    putBig(file, 64, headerSizeField ? headerSizeField : header);
    file.resize(header);
    putBig(file, header - 4, blockChecksum(file.data(), header - 4));
    for (const auto& block : blocks) file.insert(file.end(), block.begin(), block.end());
    return file;
  }

  static void putBig(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    file[at] = uint8_t(v >> 24);
    file[at + 1] = uint8_t(v >> 16);
    file[at + 2] = uint8_t(v >> 8);
    file[at + 3] = uint8_t(v);
  }
};

// A file image opened as a stream.
struct MemoryFile {
  std::vector<uint8_t> image;
  std::FILE* file = nullptr;
  explicit MemoryFile(std::vector<uint8_t> bytes) : image(std::move(bytes)) {
    if (!image.empty()) file = fmemopen(image.data(), image.size(), "rb");
  }
  ~MemoryFile() {
    if (file) std::fclose(file);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

// An opened file with its index; `code` is openCompressedTable's answer.
struct OpenedFile {
  MemoryFile memory;
  CompressedTableIndex* index = nullptr;
  int32_t code = -1;
  explicit OpenedFile(std::vector<uint8_t> bytes) : memory(std::move(bytes)) {
    code = memory.file ? openCompressedTable(&index, memory.file) : -1;
  }
  ~OpenedFile() { freeCompressedTable(index); }
};

// Output room as a cache entry has it: a block and 36 bytes after it.
constexpr size_t entryDataBytes = kCompressedBlockBytes + kDecodeOutputRoom;

// Reads and decodes one block; 0 and the plain bytes in *plain, or the
// first error code.
inline int32_t decodeOne(OpenedFile& f, DecodeBlock* block, uint32_t number, std::vector<uint8_t>* plain) {
  std::vector<uint8_t> output(entryDataBytes, 0xEE);
  resetDecodeBlock(block, output.data());
  if (int32_t rc = readCompressedBlock(block, f.index, f.memory.file, number)) return rc;
  if (int32_t rc = decodeCompressedBlock(block, f.index, block->plainLength)) return rc;
  plain->assign(output.begin(), output.begin() + block->plainLength);
  return 0;
}

// All blocks' plain bytes one after another, or the first error code.
inline int32_t decodeAll(OpenedFile& f, std::vector<uint8_t>* plain) {
  DecodeBlock* block = newDecodeBlock();
  plain->clear();
  int32_t rc = 0;
  for (uint32_t i = 0; rc == 0 && i < f.index->blockCount; ++i) {
    std::vector<uint8_t> one;
    rc = decodeOne(f, block, i, &one);
    plain->insert(plain->end(), one.begin(), one.end());
  }
  freeDecodeBlock(block);
  return rc;
}

}  // namespace cmptest
