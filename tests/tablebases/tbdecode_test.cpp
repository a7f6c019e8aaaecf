// The compressed-file decoder against files built by hand, field by field:
// the checksum, the code-length streams, the decode table, blocks of
// literals, back references and stored bytes, damaged headers and requests
// out of range.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "tablebases/compressed_test_support.h"
#include "tablebases/tbdecode.h"

using cmptest::Bits;
using cmptest::FileBuilder;
using cmptest::OpenedFile;

namespace {

// The empty input gives 0 and so does the single byte 255, so a result of 0 doesn't mean that
// there was no data. T[0] is not 0, so a lone zero byte still changes the sum.
TEST(BlockChecksum, KnownValues) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(blockChecksum(abc, 3), 0xCADBBEC2u);
  EXPECT_EQ(blockChecksum(abc, 0), 0u);
  // One byte x gives T[x]: T[0] and T[255] of the table.
  const uint8_t zero = 0, full = 255;
  EXPECT_EQ(blockChecksum(&zero, 1), 0x2D02EF8Du);
  EXPECT_EQ(blockChecksum(&full, 1), 0u);
}

// ---------------------------------------------------------------------------
// Code-length streams.

// A short-form list: all-zero bit 0, the width, then every value (a zero
// with a run field of 0).
void putShortForm(Bits& bits, const std::vector<int>& values, int width) {
  // Values are written in `width` bits each, so the width must hold the largest value in the list:
  // 1 is enough for lengths 0 and 1, while a length of 2 needs width 2.
  bits.put(0, 1).put(uint64_t(width), 5);
  for (int v : values) {
    bits.put(uint64_t(v), width);
    // The 4-bit run field counts further zeros after this one, so 0 means this zero alone. In the
    // "short zero run" case below, the field 0010 gives 1 + 2 = 3 zeros, which fill symbols 1 to
    // 3.
    if (v == 0) bits.put(0, 4);
  }
}

// The long form's 128 lengths: code A with symbols 5 and 32 (one bit each),
// code B with symbol 41 alone (no bits).
std::vector<int> subLengthsA5A32B41() {
  // The first 64 entries are the lengths of code A and the next 64 those of code B, hence the 64 +
  // 41. With two one-bit symbols in code A, "0" reads as 5 and "1" as 32.
  std::vector<int> sub(128, 0);
  sub[5] = 1;
  sub[32] = 1;
  sub[64 + 41] = 1;
  return sub;
}

// `nonZero` matters only when `kind` is 0; symbols it doesn't name are expected to have length 0.
// For a refused stream only the error kind is compared.
struct HuffmanCase {
  const char* name;
  std::function<void(Bits&)> stream;
  int count;
  int kind;                        // 0: read, else the error kind
  std::vector<std::pair<int, int>> nonZero;  // (symbol, length) expected
};

// The count decides the form that follows the leading 0 bit: the small counts here are read as a
// width and plain values, while 1024 is read through the 128 sub lengths. A leading 1 bit ends the
// stream at once with all lengths 0.
TEST(HuffmanTables, StreamsReadOrRefused) {
  const HuffmanCase cases[] = {
      {"all zero", [](Bits& b) { b.put("1"); }, 1024, 0, {}},
      {"short form", [](Bits& b) { b.put("0 00010 10 01 11 11"); }, 4, 0, {{0, 2}, {1, 1}, {2, 3}, {3, 3}}},
      {"short zero run", [](Bits& b) { b.put("0 00010 01 00 0010 11"); }, 5, 0, {{0, 1}, {4, 3}}},
      {"short run past the count", [](Bits& b) { b.put("0 00010 01 00 0011"); }, 4, kDecodeDamaged, {}},
      {"short value above 31", [](Bits& b) { b.put("0 00110 101000 000001"); }, 2, kDecodeDamaged, {}},
      {"short stream ends early", [](Bits& b) { b.put("0 00010 01"); }, 4, kDecodeDamaged, {}},
      // Code A's symbol 5 writes 5; its symbol 32 writes zeros, as many as
      // B's symbol 41 says: 2^9 + 33 + 478 = 1023.
      {"long form",
       [](Bits& b) {
         // This bit says that not all of the 1024 lengths are zero. The list of 128 sub lengths
         // that follows starts with a bit of its own for the same purpose, so two 0 bits stand in
         // a row.
         b.put(0, 1);
         putShortForm(b, subLengthsA5A32B41(), 1);
         // "0" sets symbol 0 to length 5 and "1" starts a run of zeros. Its size takes no code B
         // bits, only the 9 extra ones: 1 + 1023 fills the 1024 lengths exactly.
         b.put("0 1").put(478, 9);
       },
       1024, 0, {{0, 5}}},
      {"long run past the count",
       [](Bits& b) {
         b.put(0, 1);
         putShortForm(b, subLengthsA5A32B41(), 1);
         // The largest extra value makes the run 512 + 33 + 511 = 1056 long. After the one length
         // already set that is 1057, more than the 1024 that fit.
         b.put("0 1").put(511, 9);
       },
       1024, kDecodeDamaged, {}},
      {"sub code over-full",
       [](Bits& b) {
         std::vector<int> sub = subLengthsA5A32B41();
         // A third one-bit symbol in code A asks for 3/2 of the code space, so no prefix code with
         // these lengths exists.
         sub[6] = 1;
         b.put(0, 1);
         putShortForm(b, sub, 1);
       },
       1024, kDecodeDamaged, {}},
      {"sub code of one length 2",
       [](Bits& b) {
         std::vector<int> sub(128, 0);
         // A lone symbol is accepted with length 1, as symbol 41 of code B shows, but length 2
         // would leave three quarters of the code space without a meaning.
         sub[5] = 2;
         b.put(0, 1);
         putShortForm(b, sub, 2);
       },
       1024, kDecodeDamaged, {}},
  };
  for (const HuffmanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bits bits;
    c.stream(bits);
    BitReader reader;
    initBitReader(&reader, bits.bytes.data(), bits.bytes.size());
    // The 0xCC filling makes a length that the reader failed to write show up in the comparison,
    // above all a zero that was skipped rather than stored.
    std::vector<uint8_t> lengths(size_t(c.count), 0xCC);
    const int32_t rc = readHuffmanTables(&reader, lengths.data(), c.count);
    EXPECT_EQ(decodeErrorKindOf(rc), c.kind) << rc;
    if (c.kind != 0) continue;
    std::vector<uint8_t> expected(size_t(c.count), 0);
    for (auto [symbol, length] : c.nonZero) expected[size_t(symbol)] = uint8_t(length);
    EXPECT_EQ(lengths, expected);
  }
}

// Checks runs of ones, which code A's symbol 33 starts just as 32 starts runs of zeros, and the
// short run sizes: run symbol 0 means 2 lengths, 1 means 3 and 32 means 34.
TEST(HuffmanTables, LongFormRunCodes) {
  // Code A: symbol 3 (one bit, "0") and 33 (a run of ones, "1"); code B:
  // run symbols 0 (2 lengths, "0"), 1 (3, "10") and 32 (34, "11").
  std::vector<int> sub(128, 0);
  sub[3] = sub[33] = 1;
  sub[64 + 0] = 1;
  sub[64 + 1] = sub[64 + 32] = 2;
  Bits bits;
  bits.put(0, 1);
  // Width 2 is needed here because code B has two symbols of length 2.
  putShortForm(bits, sub, 2);
  bits.put("0");                                  // 3
  // The runs must add up to the count exactly: 1 + 28 * 34 + 2 + 23 * 3 = 1 + 952 + 2 + 69 = 1024.
  // Changing one number here means balancing the others, or the stream is refused or ends early.
  for (int i = 0; i < 28; ++i) bits.put("1 11");  // 28 runs of 34 ones
  bits.put("1 0");                                // 2 ones
  for (int i = 0; i < 23; ++i) bits.put("1 10");  // 23 runs of 3 ones
  BitReader reader;
  initBitReader(&reader, bits.bytes.data(), bits.bytes.size());
  std::vector<uint8_t> lengths(1024);
  ASSERT_EQ(readHuffmanTables(&reader, lengths.data(), 1024), 0);
  std::vector<uint8_t> expected(1024, 1);
  expected[0] = 3;
  EXPECT_EQ(lengths, expected);
}

// ---------------------------------------------------------------------------
// Files of one code and a few blocks.

std::vector<int> lengthsOf(std::initializer_list<std::pair<int, int>> symbols) {
  std::vector<int> lengths = cmptest::noLengths();
  for (auto [s, l] : symbols) lengths[size_t(s)] = l;
  return lengths;
}

// Every symbol 10 bits long: symbol s is written as s in 10 bits.
std::vector<int> flatCode() { return std::vector<int>(kHuffmanSymbols, 10); }

// Symbols below 256 are literal bytes; above them each distance index owns 32 length codes.
// Distance index 1 with length code 6 gives 256 + 32 + 6 = 294. Codes 0 to 14 mean lengths 1 to
// 15; a code c from 15 on has c - 14 extra bits added to a base of 2^(c - 14) + 14.
int referenceSymbol(int distanceIndex, int lengthCode) { return 256 + distanceIndex * 32 + lengthCode; }

// Only the code is filled in. The caller still has to add the blocks and set `lastPlainLength`
// before calling `bytes()`.
FileBuilder fileWithCode(const std::vector<int>& lengths) {
  FileBuilder f;
  cmptest::putCodeLengths(f.codeLengthBits, lengths);
  return f;
}

std::vector<uint8_t> textBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(DecodeTable, CanonicalCodeOfKnownLengths) {
  // Lengths 2, 1, 3, 3 give the codes 10, 0, 110, 111.
  FileBuilder f = fileWithCode(lengthsOf({{0, 2}, {1, 1}, {2, 3}, {3, 3}}));
  f.blocks.push_back(Bits().put("0 10 110 111").bytes);
  f.lastPlainLength = 4;
  OpenedFile opened(f.bytes());
  ASSERT_EQ(opened.code, 0);
  const int16_t* t = opened.index->decodeTable;
  // The table is indexed by the next 13 bits of the stream, and a cell holds symbol * 32 + length.
  // Code "0" of symbol 1 therefore owns all cells from 0 to 0x0FFF, each with 1 * 32 + 1 = 33.
  EXPECT_EQ(t[0], 1 * 32 + 1);
  EXPECT_EQ(t[0x0FFF], 1 * 32 + 1);
  // 0x1000 is "10" followed by eleven zeros, the first cell of symbol 0. In the same way 0x1800
  // begins with "110", and 0x1FFF, all ones, is the last cell of "111".
  EXPECT_EQ(t[0x1000], 0 * 32 + 2);
  EXPECT_EQ(t[0x1800], 2 * 32 + 3);
  EXPECT_EQ(t[0x1FFF], 3 * 32 + 3);
  std::vector<uint8_t> plain;
  ASSERT_EQ(cmptest::decodeAll(opened, &plain), 0);
  EXPECT_EQ(plain, (std::vector<uint8_t>{1, 0, 2, 3}));
}

TEST(DecodeBlocks, LiteralsWithCodesOfOneToTwentyBits) {
  // Symbol i < 20 has length i + 1 (i ones and a zero), symbol 20 twenty
  // ones: the long codes go through the pair cells.
  std::vector<int> lengths = cmptest::noLengths();
  // The lengths 1 to 20 plus a second 20 fill the code space exactly, which the decoder demands of
  // a code. Those above 13 bits are longer than the table index.
  for (int i = 0; i < 20; ++i) lengths[size_t(i)] = i + 1;
  lengths[20] = 20;
  auto code = [](int i) { return std::string(size_t(i), '1') + (i < 20 ? "0" : ""); };
  const std::vector<uint8_t> plain = {0, 0, 0, 13, 14, 20, 1, 0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bits bits;
  for (uint8_t b : plain) bits.put(code(b));
  // A block whose compressed size equals its plain size is taken as stored, so the codes would not
  // be decoded at all. The run of zeros at the end, one bit each, keeps this block shorter.
  ASSERT_LT(bits.bytes.size(), plain.size());
  FileBuilder f = fileWithCode(lengths);
  f.blocks.push_back(bits.bytes);
  f.lastPlainLength = uint32_t(plain.size());
  OpenedFile opened(f.bytes());
  ASSERT_EQ(opened.code, 0);
  std::vector<uint8_t> decoded;
  ASSERT_EQ(cmptest::decodeAll(opened, &decoded), 0);
  EXPECT_EQ(decoded, plain);
}

struct ReferenceCase {
  const char* name;
  std::function<void(Bits&)> stream;
  std::string expected;  // the plain bytes, or empty with an error kind
  int plainLength;
  int kind;
};

TEST(DecodeBlocks, BackReferences) {
  // Distances: index 0 is 1, index 1 is 3, index 2 is 0 (never usable).
  auto sym = [](Bits& b, int s) { b.put(uint64_t(s), 10); };
  const ReferenceCase cases[] = {
      {"distance 1, length 20 repeats the last byte",
       [&](Bits& b) {
         sym(b, 'x');
         // Symbol 256 + 0 * 32 + 16 = 272. The length is the base 18 plus the two extra bits "10",
         // so 20 copies follow the literal and the block has 21 bytes.
         sym(b, referenceSymbol(0, 16));
         b.put("10");  // 18 + 2
       },
       std::string(21, 'x'), 21, 0},
      {"distance 3 shorter than the length",
       [&](Bits& b) {
         sym(b, 'a'), sym(b, 'b'), sym(b, 'c');
         // The reference copies 7 bytes from only 3 back, so it must read bytes that it has just
         // written itself. A copy that took its source as a whole beforehand would fail here.
         sym(b, referenceSymbol(1, 6));  // length 7
       },
       "abcabcabca", 10, 0},
      {"length code 15 with extra bit 1 is 17",
       [&](Bits& b) {
         sym(b, 'x');
         sym(b, referenceSymbol(0, 15));
         b.put("1");
         // The literal after the reference shows that exactly one extra bit was taken: one more or
         // fewer would shift every later code. In total 1 + 17 + 1 = 19 bytes.
         sym(b, 'y');
       },
       std::string(18, 'x') + "y", 19, 0},
      {"a literal after references of lengths 1 to 4",
       [&](Bits& b) {
         sym(b, 'p'), sym(b, 'q'), sym(b, 'r');
         // Codes 0 to 3 carry no extra bits and add 1 + 2 + 3 + 4 = 10 bytes, so the block has 3 +
         // 10 + 1 = 14.
         for (int c = 0; c < 4; ++c) sym(b, referenceSymbol(1, c));
         sym(b, 'z');
       },
       "pqrpqrpqrpqrpz", 14, 0},
      {"reaching before the block",
       [&](Bits& b) {
         sym(b, 'a');
         // Distance 3 after a single byte of output points two bytes before the start of the
         // block.
         sym(b, referenceSymbol(1, 2));
       },
       "", 12, kDecodeDamaged},
      {"distance 0",
       [&](Bits& b) {
         sym(b, 'a');
         sym(b, referenceSymbol(2, 2));
       },
       "", 12, kDecodeDamaged},
      {"codes past the compressed bytes",
       [&](Bits& b) { sym(b, 'a'); },
       "", 40, kDecodeDamaged},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileBuilder f = fileWithCode(flatCode());
    f.distances[0] = 1;
    f.distances[1] = 3;
    f.distances[2] = 0;
    Bits bits;
    c.stream(bits);
    // Guards the test data itself: with as many compressed bytes as plain ones the block would
    // count as stored, and the references would never be decoded.
    ASSERT_LT(bits.bytes.size(), size_t(c.plainLength));
    f.blocks.push_back(bits.bytes);
    f.lastPlainLength = uint32_t(c.plainLength);
    OpenedFile opened(f.bytes());
    // The file with distance 0 in its list also opens without error; the damage is reported only
    // when a reference uses that entry.
    ASSERT_EQ(opened.code, 0);
    // The opened index keeps distances negated, ready to be added to the output position: 3 in the
    // file becomes -3.
    EXPECT_EQ(opened.index->distances[1], -3);
    std::vector<uint8_t> decoded;
    const int32_t rc = cmptest::decodeAll(opened, &decoded);
    EXPECT_EQ(decodeErrorKindOf(rc), c.kind) << rc;
    if (c.kind == 0) {
      EXPECT_EQ(decoded, textBytes(c.expected));
    }
  }
}

TEST(DecodeBlocks, LongestLengthCodeStopsAtTheEndAndStaysPending) {
  // Code 31 with all 17 extra bits set: 2^18 + 13 bytes, far more than
  // the block holds.
  FileBuilder f = fileWithCode(flatCode());
  f.blocks.push_back(Bits().put('x', 10).put(uint64_t(referenceSymbol(0, 31)), 10).put(0x1FFFF, 17).bytes);
  f.lastPlainLength = 8192;
  OpenedFile opened(f.bytes());
  ASSERT_EQ(opened.code, 0);
  DecodeBlock* block = newDecodeBlock();
  std::vector<uint8_t> plain;
  ASSERT_EQ(cmptest::decodeOne(opened, block, 0, &plain), 0);
  EXPECT_EQ(plain, std::vector<uint8_t>(8192, 'x'));
  // One of the 8192 bytes is the literal, so the reference wrote 8191 of its 262157 and the other
  // 253966 stay counted as pending.
  EXPECT_EQ(block->pendingCount, (1 << 18) + 13 - 8191);
  freeDecodeBlock(block);
}

TEST(DecodeBlocks, StoredBlockOfFullSizeAndShortLastBlock) {
  // Block 0 stored whole (its length 8192 written as 0), block 1 a short
  // compressed last block of 100 bytes: 'q' and a reference of 99.
  std::vector<uint8_t> raw(8192);
  // `i * 7` alone repeats every 256 bytes. Adding `i >> 9` makes the 512-byte stretches differ, so
  // data read from a wrong offset is noticed.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 7 + (i >> 9));
  FileBuilder f = fileWithCode(flatCode());
  f.blocks.push_back(raw);
  // Length code 20 has the base 78 and 6 extra bits, so 99 is written as 78 + 21. With the literal
  // this gives the 100 plain bytes.
  f.blocks.push_back(Bits().put('q', 10).put(uint64_t(referenceSymbol(0, 20)), 10).put(99 - 78, 6).bytes);
  f.lastPlainLength = 100;
  OpenedFile opened(f.bytes());
  ASSERT_EQ(opened.code, 0);
  const CompressedTableIndex* index = opened.index;
  EXPECT_EQ(index->blockCount, 2u);
  EXPECT_EQ(index->blockBits, 13);
  EXPECT_EQ(index->blockSize, 8192);
  EXPECT_EQ(index->lastPlainLength, 100);
  EXPECT_EQ(compressedPlainBytes(index), 8292u);
  // The first block starts right after the header. There is one offset more than there are blocks,
  // so that the difference of two neighbours is always a compressed length, also for the last
  // block.
  const uint64_t header = index->blockOffsets[0];
  EXPECT_EQ(index->blockOffsets[1], header + 8192);
  EXPECT_EQ(index->blockOffsets[2], header + 8192 + f.blocks[1].size());

  DecodeBlock* block = newDecodeBlock();
  std::vector<uint8_t> plain;
  ASSERT_EQ(cmptest::decodeOne(opened, block, 0, &plain), 0);
  EXPECT_EQ(block->storedBytes, 8192);
  EXPECT_EQ(plain, raw);
  ASSERT_EQ(cmptest::decodeOne(opened, block, 1, &plain), 0);
  // The same DecodeBlock is used for both blocks, so this also checks that the stored state of
  // block 0 doesn't carry over to the compressed block 1.
  EXPECT_EQ(block->storedBytes, 0);
  EXPECT_EQ(plain, std::vector<uint8_t>(100, 'q'));
  freeDecodeBlock(block);

  // A short last block whose compressed length equals its plain length is
  // stored too.
  FileBuilder g = fileWithCode(flatCode());
  g.blocks.push_back(textBytes("short"));
  g.lastPlainLength = 5;
  OpenedFile small(g.bytes());
  ASSERT_EQ(small.code, 0);
  ASSERT_EQ(cmptest::decodeAll(small, &plain), 0);
  EXPECT_EQ(plain, textBytes("short"));
}

TEST(DecodeBlocks, CodesWithoutBits) {
  // No lengths at all: every symbol is 0 and takes no bits.
  FileBuilder zeros;
  zeros.codeLengthBits.put("1");
  // The byte is all ones, yet the result is all zeros: one compressed byte is enough for 8192
  // plain ones, since no symbol consumes input.
  zeros.blocks.push_back({0xFF});
  zeros.lastPlainLength = 8192;
  OpenedFile opened(zeros.bytes());
  ASSERT_EQ(opened.code, 0);
  std::vector<uint8_t> plain;
  ASSERT_EQ(cmptest::decodeAll(opened, &plain), 0);
  EXPECT_EQ(plain, std::vector<uint8_t>(8192, 0));

  // One symbol of length 1: every read gives it without taking bits.
  FileBuilder single = fileWithCode(lengthsOf({{'q', 1}}));
  // Two bytes hold 16 bits, far fewer than 300 one-bit codes would need, so decoding succeeds only
  // if the lone symbol takes no bits.
  single.blocks.push_back({0x00, 0x00});
  single.lastPlainLength = 300;
  OpenedFile one(single.bytes());
  ASSERT_EQ(one.code, 0);
  ASSERT_EQ(cmptest::decodeAll(one, &plain), 0);
  EXPECT_EQ(plain, std::vector<uint8_t>(300, 'q'));
}

TEST(DecodeBlocks, PartialDecodesContinueWhereTheyStopped) {
  // Literals and references, one of them long enough to be cut.
  FileBuilder f = fileWithCode(flatCode());
  Bits bits;
  for (char c : std::string("tolvane")) bits.put(uint64_t(c), 10);
  bits.put(uint64_t(referenceSymbol(1, 18)), 10).put(5, 4);  // 2^4 + 14 + 5 = 35, distance 3
  bits.put('!', 10);
  bits.put(uint64_t(referenceSymbol(0, 3)), 10);  // 4 of distance 1
  f.distances[1] = 3;
  f.blocks.push_back(bits.bytes);
  const uint32_t plainLength = 7 + 35 + 1 + 4;
  f.lastPlainLength = plainLength;
  OpenedFile opened(f.bytes());
  ASSERT_EQ(opened.code, 0);

  std::vector<uint8_t> whole;
  ASSERT_EQ(cmptest::decodeAll(opened, &whole), 0);
  std::string expected = "tolvane";
  // Each byte repeats the one three places before it, also within the copied part, so "ane" goes
  // round and the 35 bytes end in the middle of it.
  for (int i = 0; i < 35; ++i) expected += expected[expected.size() - 3];
  expected += "!!!!!";
  EXPECT_EQ(whole, textBytes(expected));

  std::vector<uint8_t> output(cmptest::entryDataBytes, 0);
  DecodeBlock* block = newDecodeBlock();
  resetDecodeBlock(block, output.data());
  // The order matters: the reset attaches the output, the read loads the block, and only then can
  // it be decoded, here in several steps without another read.
  ASSERT_EQ(readCompressedBlock(block, opened.index, opened.memory.file, 0), 0);
  // Lengths count from the start of the block, not from the last stop. The long reference covers
  // bytes 7 to 41, so 10 and 20 stop inside it; 43 ends just after the '!' and 44 cuts the final
  // reference after one of its 4 bytes.
  for (int32_t length : {3, 10, 20, 43, 44, int32_t(plainLength)}) {
    SCOPED_TRACE(length);
    ASSERT_EQ(decodeCompressedBlock(block, opened.index, length), 0);
    EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + length),
              std::vector<uint8_t>(whole.begin(), whole.begin() + length));
  }
  freeDecodeBlock(block);
}

TEST(DecodeBlocks, RequestsOutOfRangeAreRefused) {
  FileBuilder f = fileWithCode(flatCode());
  f.blocks.push_back(Bits().put('x', 10).put(uint64_t(referenceSymbol(0, 9)), 10).bytes);
  f.lastPlainLength = 11;
  OpenedFile opened(f.bytes());
  ASSERT_EQ(opened.code, 0);
  std::FILE* file = opened.memory.file;
  std::vector<uint8_t> output(cmptest::entryDataBytes);
  DecodeBlock* block = newDecodeBlock();

  // Decoding before any read.
  resetDecodeBlock(block, output.data());
  EXPECT_EQ(decodeErrorKindOf(decodeCompressedBlock(block, opened.index, 11)), kDecodeBadRequest);
  // Block number N.
  EXPECT_EQ(decodeErrorKindOf(readCompressedBlock(block, opened.index, file, 1)), kDecodeBadRequest);
  // The largest number is worth its own check because adding 1 to it in 32 bits wraps to 0, which
  // would pass a bound test written that way.
  EXPECT_EQ(decodeErrorKindOf(readCompressedBlock(block, opened.index, file, 0xFFFFFFFFu)), kDecodeBadRequest);
  // Lengths outside 1 ... the plain length.
  ASSERT_EQ(readCompressedBlock(block, opened.index, file, 0), 0);
  EXPECT_EQ(decodeErrorKindOf(decodeCompressedBlock(block, opened.index, 0)), kDecodeBadRequest);
  EXPECT_EQ(decodeErrorKindOf(decodeCompressedBlock(block, opened.index, 12)), kDecodeBadRequest);
  // A valid request right after the two refusals still works, so a refused length must leave the
  // block as it was.
  EXPECT_EQ(decodeCompressedBlock(block, opened.index, 11), 0);
  // A wrong tag on either record.
  block->magic = 0;
  EXPECT_EQ(decodeErrorKindOf(decodeCompressedBlock(block, opened.index, 11)), kDecodeBadRequest);
  EXPECT_EQ(decodeErrorKindOf(readCompressedBlock(block, opened.index, file, 0)), kDecodeBadRequest);
  // The block is reset so that the only wrong tag left is the one of the index, set on the next
  // line.
  resetDecodeBlock(block, output.data());
  opened.index->magic = 0;
  EXPECT_EQ(decodeErrorKindOf(readCompressedBlock(block, opened.index, file, 0)), kDecodeBadRequest);
  opened.index->magic = DECODE_MAGIC;
  // No output set.
  resetDecodeBlock(block, nullptr);
  // Reading already needs the output, not just decoding, because the bytes of a stored block are
  // put there by the read itself.
  EXPECT_EQ(decodeErrorKindOf(readCompressedBlock(block, opened.index, file, 0)), kDecodeBadRequest);
  freeDecodeBlock(block);
}

TEST(DecodeBlocks, BlocksLargerThanTheBuffersAreRefused) {
  // b = 14: a block of 16384 plain bytes does not fit a cache entry.
  FileBuilder f = fileWithCode(flatCode());
  f.blockBits = 14;
  f.blocks.push_back(Bits().put('x', 10).put(uint64_t(referenceSymbol(0, 9)), 10).bytes);
  f.lastPlainLength = 0;  // 2^14
  OpenedFile opened(f.bytes());
  // Opening accepts the block size 2^14; the refusal comes only when a block is requested.
  ASSERT_EQ(opened.code, 0);
  EXPECT_EQ(opened.index->blockSize, 16384);
  std::vector<uint8_t> plain;
  EXPECT_EQ(decodeErrorKindOf(cmptest::decodeAll(opened, &plain)), kDecodeBadRequest);
}

TEST(DecodeBlocks, BlockPastTheFileEndIsAReadError) {
  FileBuilder f = fileWithCode(flatCode());
  f.blocks.push_back(Bits().put('x', 10).put(uint64_t(referenceSymbol(0, 9)), 10).bytes);
  f.lastPlainLength = 11;
  std::vector<uint8_t> bytes = f.bytes();
  // The header stays whole, so opening succeeds and the missing byte is noticed only when the
  // block is read.
  bytes.pop_back();
  OpenedFile opened(bytes);
  ASSERT_EQ(opened.code, 0);
  std::vector<uint8_t> plain;
  EXPECT_EQ(decodeErrorKindOf(cmptest::decodeAll(opened, &plain)), kDecodeReadError);
}

TEST(DecodeBlocks, BlocksPastTwoGigabytesOfASparseFile) {
  // 262146 stored blocks of 8192 bytes, then a compressed last block that
  // starts past 2^31: the file is sparse, only its header and the last
  // block are written.
  const uint32_t fullBlocks = (1u << 18) + 1;
  FileBuilder f = fileWithCode(flatCode());
  // Only the lengths are given and no block contents, so `bytes()` yields just the header. The
  // full blocks cover 262145 * 8192 = 2^31 + 8192 bytes, which puts the last block beyond the
  // range of a signed 32-bit offset.
  f.blockLengths.assign(fullBlocks, 8192);
  const std::vector<uint8_t> last = Bits().put('x', 10).put(uint64_t(referenceSymbol(0, 9)), 10).bytes;
  f.blockLengths.push_back(uint32_t(last.size()));
  f.lastPlainLength = 11;
  const std::vector<uint8_t> header = f.bytes();

  // The process id keeps test runs that share a temporary directory from writing to the same file.
  const std::string path = testing::TempDir() + "tolvane-sparse-" + std::to_string(getpid()) + ".emd";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const int64_t lastOffset = int64_t(header.size()) + int64_t(fullBlocks) * 8192;
  ASSERT_GT(lastOffset, int64_t(1) << 31);
  ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), out), header.size());
  // Seeking past the end and then writing leaves a gap that reads as zeros. The marker goes to
  // byte 100 of the last stored block, so byte 99 must read as 0 and byte 100 as 0x5A.
  ASSERT_EQ(fseeko(out, off_t(lastOffset - 8192 + 100), SEEK_SET), 0);
  std::fputc(0x5A, out);  // a marker inside the last stored block
  ASSERT_EQ(fseeko(out, off_t(lastOffset), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(last.data(), 1, last.size(), out), last.size());
  std::fclose(out);

  std::FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  CompressedTableIndex* index = nullptr;
  ASSERT_EQ(openCompressedTable(&index, in), 0);
  EXPECT_EQ(index->blockOffsets[fullBlocks], uint64_t(lastOffset));
  EXPECT_EQ(compressedPlainBytes(index), uint64_t(fullBlocks) * 8192 + 11);
  std::vector<uint8_t> output(cmptest::entryDataBytes);
  DecodeBlock* block = newDecodeBlock();
  resetDecodeBlock(block, output.data());
  // No decode call follows: for a stored block the read alone fills the output.
  ASSERT_EQ(readCompressedBlock(block, index, in, fullBlocks - 1), 0);
  EXPECT_EQ(output[100], 0x5A);
  EXPECT_EQ(output[99], 0);
  resetDecodeBlock(block, output.data());
  ASSERT_EQ(readCompressedBlock(block, index, in, fullBlocks), 0);
  ASSERT_EQ(decodeCompressedBlock(block, index, 11), 0);
  EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + 11), std::vector<uint8_t>(11, 'x'));
  freeDecodeBlock(block);
  freeCompressedTable(index);
  // Freeing the table is followed by closing the file here, since the code that opened it keeps
  // ownership of the handle.
  std::fclose(in);
  std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// Damaged headers.

struct HeaderDamage {
  const char* name;
  // Changes made through `build` are laid out together with the rest of the file, while those made
  // through `bytes` hit the finished image, whose checksum was computed before. A case normally
  // uses one of the two and leaves the other empty.
  std::function<void(FileBuilder&)> build;          // before the bytes are laid out
  std::function<void(std::vector<uint8_t>&)> bytes;  // after
  int kind;
};

uint32_t headerSizeOf(const std::vector<uint8_t>& f) {
  // The header size is stored with the highest byte first in bytes 64 to 67; 0, 0, 0, 83 reads as
  // 83. The checksum ends the header, so the byte at this size minus 1 is its last one.
  return uint32_t(f[64]) << 24 | uint32_t(f[65]) << 16 | uint32_t(f[66]) << 8 | f[67];
}

TEST(OpenCompressedTable, DamagedHeadersGiveTheirErrorKinds) {
  auto none = [](FileBuilder&) {};
  auto same = [](std::vector<uint8_t>&) {};
  auto codeOf = [](std::vector<int> lengths) {
    // The lengths are captured by value because the returned function outlives the parameter of
    // `codeOf`.
    return [lengths](FileBuilder& f) {
      // `fileWithCode` has already written the flat code, so the bits must be emptied first;
      // otherwise the new lengths would follow the old ones and never be read.
      f.codeLengthBits = Bits();
      cmptest::putCodeLengths(f.codeLengthBits, lengths);
    };
  };
  const HeaderDamage cases[] = {
      {"intact", none, same, 0},
      {"shorter than 80 bytes", none, [](auto& b) { b.resize(79); }, kDecodeReadError},
      {"64th byte", none, [](auto& b) { b[63] = 1; }, kDecodeReadError},
      {"unprintable banner character", none, [](auto& b) { b[5] = 0x07; }, kDecodeReadError},
      {"no CR LF after the banner", none, [](auto& b) { b[58] = ' '; }, kDecodeReadError},
      {"banner of 57 characters", [](FileBuilder& f) { f.banner[57] = '\r'; }, same, kDecodeReadError},
      {"23 distances", none, [](auto& b) { b[71] = 23; }, kDecodeDamaged},
      {"block size 2^17", none, [](auto& b) { b[70] = 17; }, kDecodeDamaged},
      {"header size 83", none, [](auto& b) { b[64] = b[65] = b[66] = 0, b[67] = 83; }, kDecodeDamaged},
      {"format bytes", none, [](auto& b) { b[79] = 0xF4; }, kDecodeDamaged},
      {"checksum one bit off", none, [](auto& b) { b[headerSizeOf(b) - 1] ^= 1; }, kDecodeDamaged},
      {"header bit flipped", none, [](auto& b) { b[85] ^= 0x10; }, kDecodeDamaged},
      {"header cut short", none, [](auto& b) { b.resize(headerSizeOf(b) - 1); }, kDecodeReadError},
      {"header size past the file", none, [](auto& b) { b[64] = 0x7F; }, kDecodeReadError},
      {"more blocks than the header holds", [](FileBuilder& f) { f.blockCountField = 1u << 28; }, same,
       kDecodeDamaged},
      {"header size below the block count",
       [](FileBuilder& f) { f.headerSizeField = 84 + 8; }, same, kDecodeDamaged},
      {"code incomplete", codeOf(lengthsOf({{0, 2}, {1, 2}})), same, kDecodeDamaged},
      {"code over-full", codeOf(lengthsOf({{0, 1}, {1, 1}, {2, 1}})), same, kDecodeDamaged},
      {"single code length 3", codeOf(lengthsOf({{7, 3}})), same, kDecodeDamaged},
      {"code lengths run into the checksum",
       [](FileBuilder& f) { f.codeLengthBits = Bits().put("0"); }, same, kDecodeDamaged},
      {"code-length run past 1024 symbols",
       [](FileBuilder& f) {
         f.codeLengthBits = Bits();
         f.codeLengthBits.put(0, 1).put(0, 1).put(3, 5);
         // All 128 sub lengths are 6, which makes codes A and B both complete with 64 symbols
         // each, every symbol being written as its own number in 6 bits. None of the values is
         // zero, so no run fields are needed.
         for (int i = 0; i < 128; ++i) f.codeLengthBits.put(6, 3);
         f.codeLengthBits.put(32, 6).put(41, 6).put(511, 9);  // 1056 zeros
       },
       same, kDecodeDamaged},
  };
  for (const HeaderDamage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same intact file of one block with 1 + 10 = 11 plain bytes, so the
    // error can come only from the change that the case makes.
    FileBuilder f = fileWithCode(flatCode());
    f.blocks.push_back(Bits().put('x', 10).put(uint64_t(referenceSymbol(0, 9)), 10).bytes);
    f.lastPlainLength = 11;
    c.build(f);
    std::vector<uint8_t> bytes = f.bytes();
    c.bytes(bytes);
    OpenedFile opened(bytes);
    EXPECT_EQ(decodeErrorKindOf(opened.code), c.kind) << opened.code;
    if (c.kind != 0) {
      // A failed open hands out no index, so there is nothing for the caller to free.
      EXPECT_EQ(opened.index, nullptr);
    }
  }
}

// Pins the number itself, so renumbering the error constants fails here even when all code that
// uses the name still compiles.
TEST(OpenCompressedTable, DecodeBlockAllocationCode) { EXPECT_EQ(kDecodeBlockAllocError, 210693); }

}  // namespace
