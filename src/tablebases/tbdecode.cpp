// Decoder of compressed table files (being written): every call refuses.
#include "tablebases/tbdecode.h"

#include <new>

namespace {
constexpr int32_t notBuilt = decodeErrorCode(800, decodeBadRequest);
}  // namespace

void initBitReader(BitReader* reader, const uint8_t* data, size_t size) {
  *reader = BitReader{0, 0, data, data + size, false};
}

uint32_t readBits(BitReader* reader, int32_t) {
  reader->overrun = true;
  return 0;
}

int32_t openCompressedTable(CompressedTableIndex** out, std::FILE*) {
  *out = nullptr;
  return notBuilt;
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

int32_t readCompressedBlock(DecodeBlock*, const CompressedTableIndex*, std::FILE*, uint32_t) { return notBuilt; }

int32_t decodeCompressedBlock(DecodeBlock*, const CompressedTableIndex*, int32_t) { return notBuilt; }

int32_t readHuffmanTables(BitReader*, uint8_t*, int32_t) { return notBuilt; }

uint32_t blockChecksum(const uint8_t*, size_t) { return 0; }
