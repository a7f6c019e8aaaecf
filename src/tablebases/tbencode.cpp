// Compressor of table files.  The plain data is cut into blocks of 8192
// bytes; each block becomes a greedy sequence of literal bytes and back
// references over 24 distances chosen for the whole file, coded with one
// canonical Huffman code of 1024 symbols.  A block that would not shrink is
// stored as it is.
#include "tablebases/tbencode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>
#include <utility>

namespace {

constexpr int kBlockBits = 13;
constexpr std::size_t kBlockBytes = std::size_t(1) << kBlockBits;
constexpr int kDistanceCount = 24;
constexpr int kSymbolCount = 1024;
constexpr int kLiteralCount = 256;
constexpr int kLongestCode = 31;
// Back references shorter than this are written as literals.
constexpr int kShortestMatch = 3;

// 58 printable characters, then CR, LF and four zero bytes.
constexpr char bannerText[] = "Tolvane endgame table compressor 1.0  2026  Orlem Vastrik ";
static_assert(sizeof bannerText - 1 == 58);

// ---------------------------------------------------------------------------
// Bits, most significant first.

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = std::uint8_t(acc_ << 1 | ((value >> i) & 1));
      if (++held_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        held_ = 0;
      }
    }
  }
  // Pads the last byte with zero bits.
  void flush() {
    if (held_ != 0) {
      out_.push_back(std::uint8_t(acc_ << (8 - held_)));
      acc_ = 0;
      held_ = 0;
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint8_t acc_ = 0;
  int held_ = 0;
};

void putBigEndian32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = std::uint8_t(v >> 24);
  out[at + 1] = std::uint8_t(v >> 16);
  out[at + 2] = std::uint8_t(v >> 8);
  out[at + 3] = std::uint8_t(v);
}

// The file's checksum: a byte table where each of eight steps shifts right
// and XORs 0xEDB88320 when the bit shifted out is 0.
std::uint32_t fileChecksum(const std::uint8_t* bytes, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t v = 0; v < 256; ++v) {
      std::uint32_t c = v;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0u : 0xEDB88320u);
      t[v] = c;
    }
    return t;
  }();
  std::uint32_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c;
}

// ---------------------------------------------------------------------------
// Huffman codes.

// Code lengths for the frequencies, none above `limit`.  No symbol used:
// all 0.  One symbol used: length 1 (the reader then takes no bits for it).
std::vector<int> codeLengths(const std::vector<std::uint64_t>& frequency, int limit) {
  const int n = int(frequency.size());
  std::vector<int> lengths(n, 0);
  std::vector<std::uint64_t> weight = frequency;
  int used = 0;
  for (std::uint64_t f : weight) used += f != 0;
  if (used == 0) return lengths;
  if (used == 1) {
    for (int s = 0; s < n; ++s)
      if (weight[s] != 0) lengths[s] = 1;
    return lengths;
  }
  for (;;) {
    // Merge the two lightest trees until one is left; the depth of a leaf
    // is its code length.
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<std::uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int s = 0; s < n; ++s)
      if (weight[s] != 0) queue.push({weight[s], s});
    int next = n;
    while (queue.size() > 1) {
      Item a = queue.top();
      queue.pop();
      Item b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (int s = 0; s < n; ++s) {
      if (weight[s] == 0) continue;
      int depth = 0;
      for (int node = s; parent[node] >= 0; node = parent[node]) ++depth;
      lengths[s] = depth;
      longest = std::max(longest, depth);
    }
    if (longest <= limit) return lengths;
    // Too deep: flatten the frequencies and build again.
    for (std::uint64_t& w : weight)
      if (w != 0) w = (w >> 1) | 1;
  }
}

// The canonical codes of the lengths: by length, then by symbol, the first
// code of the shortest length all zeros.
std::vector<std::uint32_t> canonicalCodes(const std::vector<int>& lengths) {
  std::array<std::uint32_t, kLongestCode + 2> perLength{};
  for (int len : lengths)
    if (len != 0) ++perLength[len];
  std::array<std::uint32_t, kLongestCode + 2> next{};
  std::uint32_t code = 0;
  for (int len = 1; len <= kLongestCode; ++len) {
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// A code ready for writing; a code of a single symbol writes no bits.
struct Code {
  std::vector<int> lengths;
  std::vector<std::uint32_t> codes;
  bool single = false;

  void build(const std::vector<std::uint64_t>& frequency) {
    lengths = codeLengths(frequency, kLongestCode);
    codes = canonicalCodes(lengths);
    single = std::count_if(lengths.begin(), lengths.end(), [](int l) { return l != 0; }) == 1;
  }
  void write(BitWriter& w, int symbol) const {
    if (!single) w.put(codes[symbol], lengths[symbol]);
  }
};

// ---------------------------------------------------------------------------
// Back references.

// Length code and extra bits of a back-reference length: 1-15 directly,
// then ranges of 2^k lengths with k extra bits.
struct LengthCode {
  int code;
  int extraBits;
  std::uint32_t extra;
};

LengthCode lengthCode(std::uint32_t length) {
  if (length <= 15) return {int(length) - 1, 0, 0};
  for (int c = 15; c <= 30; ++c) {
    const std::uint32_t base = (1u << (c - 14)) + 14;
    if (length < base + (1u << (c - 14))) return {c, c - 14, length - base};
  }
  const std::uint32_t base = (1u << 17) + 14;
  return {31, 17, length - base};
}

struct Token {
  std::uint16_t symbol;
  std::uint32_t length;  // of a back reference, else 0
};

std::size_t matchLength(const std::uint8_t* block, std::size_t pos, std::size_t size, std::size_t distance) {
  std::size_t n = 0;
  while (pos + n < size && block[pos + n] == block[pos + n - distance]) ++n;
  return n;
}

// The 24 distances: those of the longest matches a hash search finds in a
// sample of blocks, weighted by the bytes they cover, then small distances
// to fill the list.
std::array<std::uint32_t, kDistanceCount> chooseDistances(const std::uint8_t* plain, std::size_t size) {
  std::vector<std::uint64_t> covered(kBlockBytes, 0);
  const std::size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
  const std::size_t sampled = std::min<std::size_t>(blocks, 48);
  constexpr int hashBits = 12;
  constexpr int chainDepth = 24;
  std::vector<std::int32_t> head(std::size_t(1) << hashBits), previous(kBlockBytes);
  for (std::size_t k = 0; k < sampled; ++k) {
    const std::size_t b = sampled == 1 ? 0 : k * (blocks - 1) / (sampled - 1);
    const std::uint8_t* block = plain + b * kBlockBytes;
    const std::size_t n = std::min(kBlockBytes, size - b * kBlockBytes);
    std::fill(head.begin(), head.end(), -1);
    auto hashAt = [&](std::size_t p) {
      std::uint32_t v = std::uint32_t(block[p]) | std::uint32_t(block[p + 1]) << 8 | std::uint32_t(block[p + 2]) << 16;
      return (v * 2654435761u) >> (32 - hashBits);
    };
    auto insert = [&](std::size_t p) {
      if (p + 3 > n) return;
      const std::uint32_t h = hashAt(p);
      previous[p] = head[h];
      head[h] = std::int32_t(p);
    };
    std::size_t p = 0;
    while (p < n) {
      std::size_t bestLength = 0, bestDistance = 0;
      if (p + 3 <= n) {
        std::int32_t candidate = head[hashAt(p)];
        for (int depth = 0; candidate >= 0 && depth < chainDepth; ++depth, candidate = previous[candidate]) {
          const std::size_t distance = p - std::size_t(candidate);
          const std::size_t length = matchLength(block, p, n, distance);
          if (length > bestLength) {
            bestLength = length;
            bestDistance = distance;
          }
        }
      }
      if (bestLength >= std::size_t(kShortestMatch)) {
        covered[bestDistance] += bestLength;
        for (std::size_t q = p; q < p + bestLength; ++q) insert(q);
        p += bestLength;
      } else {
        insert(p);
        ++p;
      }
    }
  }
  std::vector<std::uint32_t> order;
  for (std::uint32_t d = 1; d < kBlockBytes; ++d)
    if (covered[d] != 0) order.push_back(d);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return covered[a] > covered[b]; });
  std::array<std::uint32_t, kDistanceCount> chosen{};
  int taken = 0;
  for (std::uint32_t d : order) {
    if (taken == kDistanceCount) break;
    chosen[taken++] = d;
  }
  for (std::uint32_t d = 1; taken < kDistanceCount; ++d)
    if (std::find(chosen.begin(), chosen.begin() + taken, d) == chosen.begin() + taken) chosen[taken++] = d;
  return chosen;
}

// Greedy tokens of one block over the chosen distances.
std::vector<Token> tokenize(const std::uint8_t* block, std::size_t n,
                            const std::array<std::uint32_t, kDistanceCount>& distances) {
  std::vector<Token> tokens;
  std::size_t p = 0;
  while (p < n) {
    std::size_t bestLength = 0;
    int bestIndex = 0;
    for (int i = 0; i < kDistanceCount; ++i) {
      if (distances[i] > p) continue;
      const std::size_t length = matchLength(block, p, n, distances[i]);
      if (length > bestLength) {
        bestLength = length;
        bestIndex = i;
      }
    }
    if (bestLength >= std::size_t(kShortestMatch)) {
      const LengthCode lc = lengthCode(std::uint32_t(bestLength));
      tokens.push_back({std::uint16_t(kLiteralCount + bestIndex * 32 + lc.code), std::uint32_t(bestLength)});
      p += bestLength;
    } else {
      tokens.push_back({block[p], 0});
      ++p;
    }
  }
  return tokens;
}

void writeTokens(BitWriter& w, const Code& code, const std::vector<Token>& tokens) {
  for (const Token& t : tokens) {
    code.write(w, t.symbol);
    if (t.symbol >= kLiteralCount) {
      const LengthCode lc = lengthCode(t.length);
      w.put(lc.extra, lc.extraBits);
    }
  }
}

// ---------------------------------------------------------------------------
// The code lengths of the 1024 symbols: runs of equal lengths through two
// small codes, A (a length, or 32 + the length of a run) and B (the run's
// count), whose own 128 lengths come first in the short form.

struct LengthRun {
  int value;
  std::uint32_t count;  // 1: a single length through code A
};

// Symbol of code B and its extra bits for a run of `count` >= 2 lengths.
LengthCode runCode(std::uint32_t count) {
  if (count <= 33) return {int(count) - 2, 0, 0};
  if (count == 34) return {32, 0, 0};
  for (int g = 33; g <= 63; ++g) {
    const std::uint32_t base = (1u << (g - 32)) + 33;
    if (count < base + (1u << (g - 32))) return {g, g - 32, count - base};
  }
  return {63, 31, count - ((1u << 31) + 33)};
}

void writeShortForm(BitWriter& w, const std::vector<int>& values) {
  int largest = 0;
  for (int v : values) largest = std::max(largest, v);
  if (largest == 0) {
    w.put(1, 1);
    return;
  }
  w.put(0, 1);
  int width = 0;
  while ((1 << width) <= largest) ++width;
  w.put(std::uint32_t(width), 5);
  for (std::size_t i = 0; i < values.size();) {
    if (values[i] != 0) {
      w.put(std::uint32_t(values[i]), width);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (run < 16 && i + run < values.size() && values[i + run] == 0) ++run;
    w.put(0, width);
    w.put(std::uint32_t(run - 1), 4);
    i += run;
  }
}

void writeSymbolLengths(BitWriter& w, const std::vector<int>& lengths) {
  if (std::all_of(lengths.begin(), lengths.end(), [](int l) { return l == 0; })) {
    w.put(1, 1);
    return;
  }
  w.put(0, 1);
  std::vector<LengthRun> runs;
  for (std::size_t i = 0; i < lengths.size();) {
    std::size_t j = i;
    while (j < lengths.size() && lengths[j] == lengths[i]) ++j;
    runs.push_back({lengths[i], std::uint32_t(j - i)});
    i = j;
  }
  std::vector<std::uint64_t> frequencyA(64, 0), frequencyB(64, 0);
  for (const LengthRun& r : runs) {
    if (r.count == 1) {
      ++frequencyA[r.value];
    } else {
      ++frequencyA[32 + r.value];
      ++frequencyB[runCode(r.count).code];
    }
  }
  Code codeA, codeB;
  codeA.build(frequencyA);
  codeB.build(frequencyB);
  std::vector<int> both(codeA.lengths);
  both.insert(both.end(), codeB.lengths.begin(), codeB.lengths.end());
  writeShortForm(w, both);
  for (const LengthRun& r : runs) {
    if (r.count == 1) {
      codeA.write(w, r.value);
    } else {
      codeA.write(w, 32 + r.value);
      const LengthCode rc = runCode(r.count);
      codeB.write(w, rc.code);
      w.put(rc.extra, rc.extraBits);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> encodeCompressedTable(const std::uint8_t* plain, std::size_t size) {
  const std::size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
  const std::size_t lastLength = blocks == 0 ? 0 : size - (blocks - 1) * kBlockBytes;
  const std::array<std::uint32_t, kDistanceCount> distances = chooseDistances(plain, size);

  // One code for all blocks, from the symbols of all of them.
  std::vector<std::vector<Token>> tokens(blocks);
  std::vector<std::uint64_t> frequency(kSymbolCount, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t n = b + 1 == blocks ? lastLength : kBlockBytes;
    tokens[b] = tokenize(plain + b * kBlockBytes, n, distances);
    for (const Token& t : tokens[b]) ++frequency[t.symbol];
  }
  Code code;
  code.build(frequency);

  // The blocks, compressed where that makes them shorter.
  std::vector<std::vector<std::uint8_t>> bodies(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t n = b + 1 == blocks ? lastLength : kBlockBytes;
    std::vector<std::uint8_t>& body = bodies[b];
    BitWriter w(body);
    writeTokens(w, code, tokens[b]);
    w.flush();
    if (body.empty()) body.push_back(0);  // a length of 0 would read as 8192
    if (body.size() >= n) body.assign(plain + b * kBlockBytes, plain + b * kBlockBytes + n);
  }

  std::vector<std::uint8_t> file(80, 0);
  std::memcpy(file.data(), bannerText, 58);
  file[58] = '\r';
  file[59] = '\n';
  file[70] = kBlockBits;
  file[71] = kDistanceCount;
  putBigEndian32(file, 72, std::uint32_t(blocks));
  file[76] = 0x00;
  file[77] = 0x40;
  file[78] = 0x01;
  file[79] = 0xF5;
  // Eight bytes per block, which the reader skips: the checksums of the
  // plain and of the stored bytes.
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t n = b + 1 == blocks ? lastLength : kBlockBytes;
    const std::size_t at = file.size();
    file.resize(at + 8);
    putBigEndian32(file, at, fileChecksum(plain + b * kBlockBytes, n));
    putBigEndian32(file, at + 4, fileChecksum(bodies[b].data(), bodies[b].size()));
  }
  {
    BitWriter w(file);
    const std::uint32_t mask = std::uint32_t(kBlockBytes) - 1;  // 8192 is written as 0
    for (std::size_t b = 0; b < blocks; ++b) w.put(std::uint32_t(bodies[b].size()) & mask, kBlockBits);
    w.put(std::uint32_t(lastLength) & mask, kBlockBits);
    for (std::uint32_t d : distances) w.put(d, kBlockBits);
    w.flush();
  }
  {
    BitWriter w(file);
    std::vector<int> lengths = code.lengths;
    writeSymbolLengths(w, lengths);
    w.flush();
  }
  const std::size_t headerBytes = file.size() + 4;
  putBigEndian32(file, 64, std::uint32_t(headerBytes));
  file.resize(headerBytes);
  putBigEndian32(file, headerBytes - 4, fileChecksum(file.data(), headerBytes - 4));
  for (const std::vector<std::uint8_t>& body : bodies) file.insert(file.end(), body.begin(), body.end());
  return file;
}
