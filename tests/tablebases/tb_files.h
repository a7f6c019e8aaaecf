// Test support for registration, the cache and the probe: a temporary
// directory of table files of exact length (sparse, with marker bytes),
// the cache memory, and a registration that survives between tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "tablebases/egtb_probe.h"
#include "tablebases/egtb_runtime.h"

namespace tbfiles {

namespace fs = std::filesystem;

inline int rowOf(const std::string& name) {
  for (int i = 1; i < cTb; ++i)
    if (name == tablebaseDescriptors[i].name) return i;
  ADD_FAILURE() << "no row " << name;
  return 0;
}

// A fresh directory under the system's temporary directory.
inline std::string makeTempDir(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("tolvane-" + tag + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  const char* dir = mkdtemp(buf.data());
  EXPECT_NE(dir, nullptr);
  return dir ? dir : "";
}

// A file of exactly `length` bytes, zero (sparse) except for the markers
// (byte offset, value).
inline void writeSparse(const std::string& path, uint64_t length,
                        const std::vector<std::pair<uint64_t, uint8_t>>& markers = {}) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
  for (auto [offset, value] : markers) ASSERT_EQ(::pwrite(fd, &value, 1, static_cast<off_t>(offset)), 1);
  ::close(fd);
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The cache memory the front end would own.
class CacheMemory {
 public:
  explicit CacheMemory(int64_t bytes) : memory_(bytes > 0 ? std::malloc(static_cast<size_t>(bytes)) : nullptr) {
    setTablebaseCache(memory_, bytes);
  }
  ~CacheMemory() {
    setTablebaseCache(nullptr, 0);
    std::free(memory_);
  }

 private:
  void* memory_;
};

// Sets up the board tables once; every test registers its own directory
// and drops it again.
class TablebaseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    initBoardTables();
    ensureMainContext();
    dir_ = makeTempDir("tb");
  }
  void TearDown() override {
    initTablebases(nullptr);
    setTablebaseCache(nullptr, 0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

}  // namespace tbfiles
