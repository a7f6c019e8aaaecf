// The compressor against the decoder: files written and read back, for
// data of every kind and sizes around the block boundaries, and a loop of
// damaged copies that the decoder must refuse or read without fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tablebases/compressed_test_support.h"
#include "tablebases/tbdecode.h"
#include "tablebases/tbencode.h"

using cmptest::OpenedFile;

namespace {

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

// Values like a table's: mostly draws and a few distances to mate that
// change with the squares of the men (period 64 and 4096).
std::vector<uint8_t> tableLikeBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t sq1 = i & 63, sq2 = (i >> 6) & 63;
    int value = (sq1 + sq2) % 7 == 0 ? int(1 + (sq1 ^ sq2) % 20) : 0;
    if (sq1 == sq2) value = 127;
    if (rng() % 97 == 0) value = int(rng() % 30);
    v[i] = uint8_t(value);
  }
  return v;
}

// Little-endian 16-bit values that drift slowly, as 16-bit tables hold.
std::vector<uint8_t> wideEntryBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  int16_t value = 300;
  for (size_t i = 0; i + 1 < n; i += 2) {
    if (rng() % 5 == 0) value = int16_t(value + int(rng() % 7) - 3);
    if (rng() % 50 == 0) value = int16_t(-value);
    v[i] = uint8_t(value & 255);
    v[i + 1] = uint8_t(uint16_t(value) >> 8);
  }
  if (n & 1) v[n - 1] = 0x7F;
  return v;
}

// Small values of uneven frequencies: many symbols, some with codes longer
// than the first level of the decode table.
std::vector<uint8_t> mixedBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(rng() % 3 == 0 ? rng() % 40 : (i >> 9) & 3);
  return v;
}

struct RoundTrip {
  const char* name;
  std::vector<uint8_t> plain;
  bool shrinks;  // the file must come out smaller than the data
};

TEST(EncodeCompressedTable, RoundTripsThroughTheDecoder) {
  const size_t B = kCompressedBlockBytes;
  const RoundTrip cases[] = {
      {"no bytes", {}, false},
      {"one byte", {42}, false},
      {"random 100", randomBytes(100, 1), false},
      {"random one block less one", randomBytes(B - 1, 2), false},
      {"random one block", randomBytes(B, 3), false},
      {"random one block and one", randomBytes(B + 1, 4), false},
      {"random five blocks and 17", randomBytes(5 * B + 17, 5), false},
      {"zeros of four blocks", std::vector<uint8_t>(4 * B, 0), true},
      {"zeros of one block and one", std::vector<uint8_t>(B + 1, 0), true},
      {"one repeated byte of 3 bytes", std::vector<uint8_t>(3, 0x80), false},
      {"repetitive text", [] {
         std::string s;
         while (s.size() < 3 * B + 500) s += "Tolvane plays KQK, KRK, KBNK. ";
         return std::vector<uint8_t>(s.begin(), s.end());
       }(),
       true},
      {"table-like, ten blocks", tableLikeBytes(10 * B, 6), true},
      {"table-like, two blocks less one", tableLikeBytes(2 * B - 1, 7), true},
      {"16-bit entries", wideEntryBytes(6 * B, 8), true},
      {"half random, half zeros", [] {
         std::vector<uint8_t> v = randomBytes(2 * B, 9);
         v.resize(4 * B, 0);
         return v;
       }(),
       true},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = encodeCompressedTable(c.plain.data(), c.plain.size());
    OpenedFile opened(file);
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.index->blockBits, 13);
    EXPECT_EQ(opened.index->blockCount, (c.plain.size() + B - 1) / B);
    EXPECT_EQ(compressedPlainBytes(opened.index), c.plain.size());
    EXPECT_EQ(opened.index->blockOffsets[opened.index->blockCount], file.size());
    std::vector<uint8_t> decoded;
    ASSERT_EQ(cmptest::decodeAll(opened, &decoded), 0);
    EXPECT_EQ(decoded, c.plain);
    if (c.shrinks) {
      EXPECT_LT(file.size(), c.plain.size());
    } else {
      // Data that does not shrink is stored: the blocks take no more room
      // than the data.
      EXPECT_LE(file.size() - opened.index->blockOffsets[0], c.plain.size());
    }
  }
}

TEST(EncodeCompressedTable, CodesLongerThanTheFirstLevelRoundTrip) {
  const std::vector<uint8_t> plain = mixedBytes(40 * kCompressedBlockBytes + 77, 13);
  OpenedFile opened(encodeCompressedTable(plain.data(), plain.size()));
  ASSERT_EQ(opened.code, 0);
  const int16_t* first = opened.index->decodeTable;
  EXPECT_TRUE(std::any_of(first, first + kDecodeTableCells, [](int16_t cell) { return cell < 0; }));
  std::vector<uint8_t> decoded;
  ASSERT_EQ(cmptest::decodeAll(opened, &decoded), 0);
  EXPECT_EQ(decoded, plain);
}

TEST(EncodeCompressedTable, HeaderHasTheBannerShape) {
  const std::vector<uint8_t> plain = tableLikeBytes(20000, 10);
  const std::vector<uint8_t> file = encodeCompressedTable(plain.data(), plain.size());
  ASSERT_GE(file.size(), 84u);
  for (int i = 0; i < 58; ++i) EXPECT_TRUE(file[i] >= 0x20 && file[i] <= 0x7E) << i;
  EXPECT_EQ(file[58], '\r');
  EXPECT_EQ(file[59], '\n');
  for (int i = 60; i < 64; ++i) EXPECT_EQ(file[i], 0) << i;
  EXPECT_EQ(file[70], 13);
  EXPECT_EQ(file[71], 24);
  EXPECT_EQ((std::vector<uint8_t>(file.begin() + 76, file.begin() + 80)), (std::vector<uint8_t>{0x00, 0x40, 0x01, 0xF5}));
}

TEST(EncodeCompressedTable, ZerosCompressToAFewBytesPerBlock) {
  const std::vector<uint8_t> plain(64 * kCompressedBlockBytes, 0);
  const std::vector<uint8_t> file = encodeCompressedTable(plain.data(), plain.size());
  OpenedFile opened(file);
  ASSERT_EQ(opened.code, 0);
  for (uint32_t i = 0; i < opened.index->blockCount; ++i)
    EXPECT_LE(opened.index->blockOffsets[i + 1] - opened.index->blockOffsets[i], 8u) << i;
}

// Damaged copies of a compressed file: every answer is 0 or an error code
// of the four kinds, every decoded block stays inside its buffers (the
// sanitizer run checks that), and an intact file decodes to its data.
TEST(EncodeCompressedTable, ByteFlipFuzz) {
  const size_t B = kCompressedBlockBytes;
  std::vector<uint8_t> plain = tableLikeBytes(3 * B + 999, 11);
  const std::vector<uint8_t> tail = randomBytes(B / 2, 12);
  std::copy(tail.begin(), tail.end(), plain.begin() + long(B));  // a stored-looking stretch
  const std::vector<uint8_t> file = encodeCompressedTable(plain.data(), plain.size());
  {
    OpenedFile intact(file);
    ASSERT_EQ(intact.code, 0);
    std::vector<uint8_t> decoded;
    ASSERT_EQ(cmptest::decodeAll(intact, &decoded), 0);
    ASSERT_EQ(decoded, plain);
  }
  const size_t header = size_t(file[64]) << 24 | size_t(file[65]) << 16 | size_t(file[66]) << 8 | file[67];
  auto validKind = [](int32_t rc) {
    const int32_t kind = decodeErrorKindOf(rc);
    return rc == 0 || kind == kDecodeReadError || kind == kDecodeOutOfMemory || kind == kDecodeDamaged ||
           kind == kDecodeBadRequest;
  };

  std::mt19937 rng(2026);
  int opened = 0, decodedBlocks = 0;
  for (int round = 0; round < 10000; ++round) {
    std::vector<uint8_t> bytes = file;
    const int flips = 1 + int(rng() % 3);
    for (int k = 0; k < flips; ++k) {
      // Half the damage goes into the header, where the checksum would
      // refuse most of it: mend the checksum then, so the fields behind it
      // are read.
      const size_t at = rng() % 2 ? rng() % header : rng() % bytes.size();
      bytes[at] ^= uint8_t(1 + rng() % 255);
    }
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size() + 1);
    if (bytes.size() >= header && rng() % 2) {
      const uint32_t sum = blockChecksum(bytes.data(), header - 4);
      bytes[header - 4] = uint8_t(sum >> 24);
      bytes[header - 3] = uint8_t(sum >> 16);
      bytes[header - 2] = uint8_t(sum >> 8);
      bytes[header - 1] = uint8_t(sum);
    }
    OpenedFile f(bytes);
    ASSERT_TRUE(validKind(f.code)) << round << " " << f.code;
    if (f.code != 0) {
      ASSERT_EQ(f.index, nullptr);
      continue;
    }
    ++opened;
    DecodeBlock* block = newDecodeBlock();
    for (uint32_t i = 0; i < f.index->blockCount && i < 8; ++i) {
      std::vector<uint8_t> out;
      const int32_t rc = cmptest::decodeOne(f, block, i, &out);
      ASSERT_TRUE(validKind(rc)) << round << " " << rc;
      decodedBlocks += rc == 0;
    }
    freeDecodeBlock(block);
  }
  // The loop reached the blocks, not only the header checks.
  EXPECT_GT(opened, 100);
  EXPECT_GT(decodedBlocks, 100);
}

}  // namespace
