// The block cache: its size, the recency order, short and failed reads,
// 16-bit entries, split extents and offsets past 2 GB, and two threads
// reading at once.
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "tablebases/tbencode.h"
#include "tb_files.h"

using namespace tbfiles;

namespace {

constexpr int kValueOffset = 32640;  // a stored byte c of 1…126 is c + 32640

class Cache : public TablebaseFiles {
 protected:
  void poke(const std::string& name, uint64_t offset, uint8_t value) {
    int fd = ::open(file(name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &value, 1, static_cast<off_t>(offset)), 1);
    ::close(fd);
  }
};

TEST_F(Cache, EntriesOf8284Bytes) {
  struct Case {
    int64_t bytes, entries;
  } cases[] = {{2 << 20, 253}, {16 << 20, 2025}, {8284, 1}, {8283, 0}, {55, 0}, {0, 0}};
  for (const Case& c : cases) {
    CacheMemory cache(c.bytes);
    EXPECT_EQ(tablebaseCacheEntries(), c.entries) << c.bytes;
  }
}

TEST_F(Cache, LeastRecentlyUsedBlockGoesFirst) {
  const int row = rowOf("kqkp");
  std::vector<std::pair<uint64_t, uint8_t>> markers;
  for (int k = 0; k < 5; ++k) markers.push_back({uint64_t(k) * 8192, uint8_t(k + 1)});
  writeSparse(file("kqkp.nbw"), tablebaseDescriptors[row].m_rgcbLength[0], markers);
  ASSERT_EQ(initTablebases(dir_.c_str()), 4);
  CacheMemory cache(3 * 8284);
  auto block = [&](int k) { return probeTableValue(row, 0, uint64_t(k) * 8192) - kValueOffset; };
  EXPECT_EQ(block(0), 1);
  EXPECT_EQ(block(1), 2);
  EXPECT_EQ(block(2), 3);
  // New contents on disk show only for blocks read again.
  for (int k = 0; k < 5; ++k) poke("kqkp.nbw", uint64_t(k) * 8192, uint8_t(k + 101));
  EXPECT_EQ(block(0), 1);    // hit: now the most recent
  EXPECT_EQ(block(3), 104);  // miss: block 1 was the least recent
  EXPECT_EQ(block(2), 3);    // still cached
  EXPECT_EQ(block(1), 102);  // read again, evicting block 0
  EXPECT_EQ(block(0), 101);
  // Rebuilding the cache empties it.
  CacheMemory fresh(3 * 8284);
  EXPECT_EQ(block(2), 103);
}

TEST_F(Cache, OnlyWhatWasReadIsData) {
  // kpk side 0: 81664 entries, the last block 7936 bytes long.
  const int row = rowOf("kpk");
  writeSparse(file("kpk.nbw"), 81664, {{81663, 5}, {1000, 6}, {80000, 7}});
  ASSERT_EQ(initTablebases(dir_.c_str()), 3);
  {
    CacheMemory cache(1 << 20);
    EXPECT_EQ(probeTableValue(row, 0, 81663), 5 + kValueOffset);
  }
  // The file shrinks after registration: the entries past its end are
  // unknown, the rest of the block is still read, and the file stays in use.
  ASSERT_EQ(::truncate(file("kpk.nbw").c_str(), 80500), 0);
  CacheMemory cache(1 << 20);
  EXPECT_EQ(probeTableValue(row, 0, 81663), tbValueUnknown);
  EXPECT_EQ(probeTableValue(row, 0, 80000), 7 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, 80499), 0);
  EXPECT_EQ(probeTableValue(row, 0, 80500), tbValueUnknown);
  EXPECT_EQ(probeTableValue(row, 0, 1000), 6 + kValueOffset);
}

TEST_F(Cache, AFailedFileIsNotTriedAgainUntilRegistration) {
  const int row = rowOf("kqk");
  writeSparse(file("kqk.nbw"), 25629, {{10, 9}});
  ASSERT_EQ(initTablebases(dir_.c_str()), 3);
  {
    CacheMemory cache(1 << 20);
    fs::remove(file("kqk.nbw"));
    EXPECT_EQ(probeTableValue(row, 0, 10), tbValueUnknown);
    EXPECT_EQ(tablebaseState.tablebaseRuntime[row].failed[0][0].load(), 1);
    writeSparse(file("kqk.nbw"), 25629, {{10, 9}});
    EXPECT_EQ(probeTableValue(row, 0, 10), tbValueUnknown);
    // The probe sees the side as unregistered.
    ASSERT_TRUE(parseFen(&mainContext(), "8/8/8/3k4/8/8/1Q6/K7 w - - 0 1"));
    int score;
    EXPECT_EQ(probeTablebase(&mainContext(), 0, kWhite, &score), 0);
  }
  ASSERT_EQ(initTablebases(dir_.c_str()), 3);
  CacheMemory cache(1 << 20);
  EXPECT_EQ(probeTableValue(row, 0, 10), 9 + kValueOffset);
}

TEST_F(Cache, RegisteringAgainEmptiesTheCacheFirst) {
  // The entries of a full cache hang in buckets that registration frees.
  const int row = rowOf("kqkp");
  writeSparse(file("kqkp.nbw"), tablebaseDescriptors[row].m_rgcbLength[0], {{0, 1}, {8192, 2}, {16384, 3}});
  ASSERT_EQ(initTablebases(dir_.c_str()), 4);
  CacheMemory cache(2 * 8284);
  EXPECT_EQ(probeTableValue(row, 0, 0), 1 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, 8192), 2 + kValueOffset);
  ASSERT_EQ(initTablebases(dir_.c_str()), 4);
  EXPECT_EQ(probeTableValue(row, 0, 16384), 3 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, 0), 1 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, 8192), 2 + kValueOffset);
  // Registering nothing leaves every probe without a value.
  ASSERT_EQ(initTablebases(nullptr), 0);
  EXPECT_EQ(probeTableValue(row, 0, 0), tbValueUnknown);
}

TEST_F(Cache, KppkpEntriesPatchedWithoutARead) {
  const int row = rowOf("kppkp");
  ASSERT_EQ(row, 36);
  writeSparse(file("kppkp.nbb"), tablebaseDescriptors[row].m_rgcbLength[1], {{56802427, 1}, {71071628, 2}});
  ASSERT_EQ(initTablebases(dir_.c_str()), 5);
  CacheMemory cache(1 << 20);
  ASSERT_EQ(::truncate(file("kppkp.nbb").c_str(), 1000), 0);
  for (uint64_t index : {56802428u, 56811076u, 56849992u, 56858640u, 59592489u, 67775659u, 71071628u})
    EXPECT_EQ(probeTableValue(row, 1, index), -32639) << index;
  EXPECT_EQ(probeTableValue(row, 1, 56802427), tbValueUnknown);  // past the shortened file
}

TEST_F(Cache, SixteenBitEntriesPastFourGigabytes) {
  // krnknn side 0: 2723107830 entries of two bytes, one file of 5.4 GB.
  const int row = rowOf("krnknn");
  const uint64_t length = tablebaseDescriptors[row].m_rgcbLength[0];
  const uint64_t a = 7, b = (uint64_t(1) << 30) + 5, c = (uint64_t(1) << 31) + 3, d = length - 1;
  writeSparse(file("krnknn.nbw"), 2 * length,
              {{2 * a, 0x34}, {2 * a + 1, 0x12}, {2 * b, 0xff}, {2 * b + 1, 0xff},
               {2 * c, 0x9c}, {2 * c + 1, 0x80}, {2 * d, 0xff}, {2 * d + 1, 0x7f}});
  ASSERT_EQ(initTablebases(dir_.c_str()), 6);
  CacheMemory cache(1 << 20);
  EXPECT_EQ(probeTableValue(row, 0, a), 0x1234);
  EXPECT_EQ(probeTableValue(row, 0, b), -1);
  EXPECT_EQ(probeTableValue(row, 0, c), -32612);  // 0x809c
  EXPECT_EQ(probeTableValue(row, 0, d), tbValueUnknown);
  EXPECT_EQ(probeTableValue(row, 0, length), tbValueUnknown);
}

TEST_F(Cache, SplitExtents) {
  const uint64_t full = uint64_t(1) << 31;
  // krbkbn side 0, 8-bit: extents of 2^31 entries.
  const int row = rowOf("krbkbn");
  const uint64_t length = tablebaseDescriptors[row].m_rgcbLength[0];
  writeSparse(file("krbkbn.0.nbw"), full, {{full - 1, 11}});
  writeSparse(file("krbkbn.1.nbw"), full, {{12345, 12}});
  writeSparse(file("krbkbn.2.nbw"), length % full, {{77, 13}, {length % full - 1, 14}});
  // krnkbn side 0, 16-bit: extents of 2^30 entries (2^31 bytes).
  const int wide = rowOf("krnkbn");
  const uint64_t half = uint64_t(1) << 30;
  for (int e = 0; e < 6; ++e)
    writeSparse(file("krnkbn." + std::to_string(e) + ".nbw"), e < 5 ? full : 2 * (tablebaseDescriptors[wide].m_rgcbLength[0] % half),
                e == 3 ? std::vector<std::pair<uint64_t, uint8_t>>{{10, 0x2a}, {11, 0x00}} : std::vector<std::pair<uint64_t, uint8_t>>{});
  ASSERT_EQ(initTablebases(dir_.c_str()), 6);
  CacheMemory cache(1 << 20);
  EXPECT_EQ(probeTableValue(row, 0, full - 1), 11 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, full + 12345), 12 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, 2 * full + 77), 13 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, length - 1), 14 + kValueOffset);
  EXPECT_EQ(probeTableValue(wide, 0, 3 * half + 5), 42);
  EXPECT_EQ(probeTableValue(wide, 0, 3 * half + 4), 0);
}

TEST_F(Cache, AMissingMiddleExtentGivesNoValueThere) {
  const uint64_t full = uint64_t(1) << 31;
  const int row = rowOf("krbkbn");
  writeSparse(file("krbkbn.0.nbw"), full, {{5, 3}});
  ASSERT_EQ(initTablebases(dir_.c_str()), 6);
  CacheMemory cache(1 << 20);
  EXPECT_EQ(probeTableValue(row, 0, 5), 3 + kValueOffset);
  EXPECT_EQ(probeTableValue(row, 0, full + 5), tbValueUnknown);
  EXPECT_EQ(probeTableValue(row, 0, 5), 3 + kValueOffset);  // extent 0 still in use
}

// A table side of known contents, raw or compressed: byte i is a value of
// 1 … 100 that mixes the index and its block.
std::vector<uint8_t> patternBytes(uint64_t length) {
  std::vector<uint8_t> bytes(length);
  for (uint64_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 13) * 13) % 100 + 1);
  return bytes;
}

void probeRandomly(int row, uint64_t length, const std::vector<uint8_t>* expected, unsigned seed, int* errors) {
  std::mt19937_64 random(seed);
  for (int n = 0; n < 4000; ++n) {
    const uint64_t index = random() % length;
    if (probeTableValue(row, 0, index) != (*expected)[index] + kValueOffset) ++*errors;
  }
}

class TwoThreadsCache : public Cache {
 protected:
  void run(const std::string& name, bool compressed, int64_t entries) {
    const int row = rowOf(name);
    const uint64_t length = tablebaseDescriptors[row].m_rgcbLength[0];
    const std::vector<uint8_t> bytes = patternBytes(length);
    if (compressed)
      writeBytes(file(name + ".nbw.emd"), encodeCompressedTable(bytes.data(), bytes.size()));
    else
      writeBytes(file(name + ".nbw"), bytes);
    ASSERT_GT(initTablebases(dir_.c_str()), 0);
    CacheMemory cache(entries * 8284);
    int errors[2] = {0, 0};
    std::thread a(probeRandomly, row, length, &bytes, 1u, &errors[0]);
    std::thread b(probeRandomly, row, length, &bytes, 2u, &errors[1]);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], 0);
    EXPECT_EQ(errors[1], 0);
  }
};

TEST_F(TwoThreadsCache, RawBlocks) {
  run("kpk", false, 4);
  run("kpk", false, 2);  // no more entries than threads
  run("kpk", false, 1);
}

TEST_F(TwoThreadsCache, CompressedBlocks) {
  run("kpk", true, 4);
  run("kpk", true, 1);
}

}  // namespace
