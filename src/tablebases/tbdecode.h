// Compressed table files: the header check, the decode index of a file,
// and the reading and decoding of one block into a cache entry.
//
// A compressed file holds its plain data in blocks of 2^b bytes (b = 13 for
// the tables the engine registers), each compressed by itself with one
// Huffman code of 1024 symbols (256 literal bytes, then back references over
// 24 distances with 32 length codes each).  All multi-byte numbers in the
// file are big-endian; bit streams are read from the most significant bit.
//
//   0-63    banner: 58 printable characters, CR, LF, four zero bytes
//   64-67   H, the header size (at least 84)
//   68-69   not read
//   70      b, log2 of the block size (at most 16)
//   71      24, the number of back-reference distances
//   72-75   N, the number of blocks
//   76-79   00 40 01 F5
//   80 ...  eight bytes per block, not read
//   then    bits: N + 1 values of b bits (the compressed lengths of the
//           blocks, then the plain length of the last block; 0 stands for
//           2^b), then the 24 distances of b bits
//   then    from the next byte boundary, the code lengths of the symbols
//   H-4     checksum of bytes 0 ... H-5
//   H ...   the blocks in order; a block whose compressed length equals its
//           plain length is stored as it is
//
// Every routine answers 0 or an error code place * 256 + kind, the place
// naming the check that failed.  Nothing read from a file is trusted: a
// damaged file gives a code, never a read or write outside the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum DecodeErrorKind : int32_t {
  kDecodeReadError = 2,
  kDecodeOutOfMemory = 5,
  kDecodeDamaged = 6,     // "file broken"
  kDecodeBadRequest = 7,  // wrong tag, block number or length out of range
};

inline constexpr int32_t decodeErrorCode(int32_t place, DecodeErrorKind kind) { return place * 256 + kind; }
inline constexpr int32_t decodeErrorKindOf(int32_t code) { return code & 255; }

// The code registration prints when the decode blocks cannot be allocated.
constexpr int32_t kDecodeBlockAllocError = decodeErrorCode(823, kDecodeOutOfMemory);  // 210693

constexpr uint32_t DECODE_MAGIC = 0x5ABC947F;
constexpr uint32_t DECODE_BLOCK_MAGIC = 0x79A3F29D;

constexpr int32_t kCompressedBannerBytes = 64;
constexpr int32_t kCompressedFixedHeaderBytes = 80;
constexpr int32_t kCompressedMinHeaderBytes = 84;
constexpr int32_t kCompressedMaxBlockBits = 16;
// The block size registration accepts, and the size of a decode block's
// input buffer.
constexpr int32_t kCompressedBlockBits = 13;
constexpr int32_t kCompressedBlockBytes = 1 << kCompressedBlockBits;
constexpr int32_t kBackReferenceDistances = 24;
constexpr int32_t kHuffmanSymbols = 1024;
constexpr int32_t kMaxCodeLength = 31;

// The first-level decode table is indexed by the next 13 bits.
constexpr int32_t kDecodeTableBits = 13;
constexpr int32_t kDecodeTableCells = 1 << kDecodeTableBits;
constexpr int32_t kDecodeExtraCells = 2048;

// The block reader looks up to this many bytes past the last bit it uses;
// a decode block's input buffer has that much room after its 8192 bytes.
constexpr int32_t kDecodeLookahead = 4;
// Room the output must have after the requested length: a short back
// reference is completed past the end.
constexpr int32_t kDecodeOutputRoom = 36;

// One opened compressed file (a table side and extent).
struct CompressedTableIndex {
  // Cells 0 ... 8191: a cell >= 0 holds symbol * 32 + code length; a cell
  // -k leads to the pair of cells k (next bit 0) and k + 1 (next bit 1),
  // k >= 8192, each a symbol (without length) or a further pair reference.
  int16_t decodeTable[kDecodeTableCells + kDecodeExtraCells];
  // The back-reference distances as negative offsets.
  int32_t distances[kBackReferenceDistances];
  // blockOffsets[0] = H, blockOffsets[i + 1] = blockOffsets[i] + the
  // compressed length of block i; N + 1 values.
  uint64_t* blockOffsets;
  int32_t blockBits;
  int32_t blockSize;
  int32_t lastPlainLength;
  uint32_t blockCount;
  uint32_t magic;  // DECODE_MAGIC
};

// The state of one block being decoded, with its own input buffer.
struct DecodeBlock {
  uint8_t* outputStart;        // the block's first plain byte
  int32_t storedBytes;         // the plain length of a stored block, else 0
  int32_t plainLengthCopy;
  int32_t blockNumber;
  uint8_t* outputBuffer;       // the cache entry's data area
  int32_t plainLength;
  uint8_t* inputBuffer;        // always `input`
  int32_t compressedLength;
  uint8_t* outputPosition;     // end of the plain bytes decoded so far
  const uint8_t* pendingSource;  // a back reference cut at the requested end
  int32_t pendingCount;
  uint32_t bitBuffer;          // saved bit state between calls
  int32_t bitCount;
  const uint8_t* inputPosition;
  int32_t lastBlockRead;
  uint32_t magic;              // DECODE_BLOCK_MAGIC
  uint8_t input[kCompressedBlockBytes + kDecodeLookahead];
};

// A bit stream over a byte range, read from the most significant bit.  It
// never reads a byte at or past `end`: bits beyond it read as 0 and mark
// the reader as overrun.
struct BitReader {
  uint32_t buffer;  // left-aligned
  int32_t count;    // bits held
  int32_t phantom;   // of those, zero bits supplied past `end`
  const uint8_t* next;
  const uint8_t* end;
  bool overrun;
};

void initBitReader(BitReader* reader, const uint8_t* data, size_t size);
// The next n bits (0 ... 31) as a number.
uint32_t readBits(BitReader* reader, int32_t n);

// Reads and checks a compressed file's header from its start and builds
// its index: 0 with *out set, or an error code with *out null.
int32_t openCompressedTable(CompressedTableIndex** out, std::FILE* file);
void freeCompressedTable(CompressedTableIndex* index);
// The plain byte count of the file: (N - 1) * 2^b + the last plain length.
uint64_t compressedPlainBytes(const CompressedTableIndex* index);
// The length the file needs to hold its header and every block: the end
// of the last block.
uint64_t compressedFileBytes(const CompressedTableIndex* index);

// A decode block in its initial state (null when memory is short).
DecodeBlock* newDecodeBlock();
void freeDecodeBlock(DecodeBlock* block);
// Clears the block's state before each use and sets its output, which
// must hold 2^b + kDecodeOutputRoom bytes.
void resetDecodeBlock(DecodeBlock* block, uint8_t* output);

// Reads the compressed bytes of block `block` (within the file) into the
// decode block; a stored block is copied to the output at once.
int32_t readCompressedBlock(DecodeBlock* block, const CompressedTableIndex* index, std::FILE* file,
                            uint32_t blockNumber);
// Makes the first `length` plain bytes (1 ... the block's plain length)
// of the block read last available at its output start; a later call with
// a larger length continues where this one stopped.
int32_t decodeCompressedBlock(DecodeBlock* block, const CompressedTableIndex* index, int32_t length);

// Reads `count` code lengths (each at most 31) from the stream.
int32_t readHuffmanTables(BitReader* reader, uint8_t* lengths, int32_t count);

// The header checksum (a reflected table over 0xEDB88320 with the steps'
// choice reversed, start 0, no final XOR).
uint32_t blockChecksum(const uint8_t* bytes, size_t length);
