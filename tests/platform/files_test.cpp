// Reading only regular files, rewriting whole or not at all, appending
// whole or not at all.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/engine_process.h"
#include "support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PlatformFiles, OnlyRegularFilesAreRead) {
  TempDirectory dir("tolvane-files-read");
  const fs::path fifo = dir.path / "fifo", file = dir.path / "file";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::ofstream(file) << "0123456789";
  std::string text, error;
  // Neither blocks: a FIFO without a writer, a directory, a device.
  EXPECT_EQ(platform::openRegularFile(fifo.string()), nullptr);
  EXPECT_EQ(platform::readRegularFile(fifo.string(), 100, text, error), platform::ReadStatus::NotRegular);
  EXPECT_EQ(platform::readRegularFile(dir.path.string(), 100, text, error), platform::ReadStatus::NotRegular);
  EXPECT_EQ(platform::readRegularFile("/dev/zero", 100, text, error), platform::ReadStatus::NotRegular);
  EXPECT_EQ(platform::readRegularFile((dir.path / "none").string(), 100, text, error), platform::ReadStatus::Missing);
  EXPECT_EQ(platform::readRegularFile(file.string(), 10, text, error), platform::ReadStatus::Whole);
  EXPECT_EQ(text, "0123456789");
  EXPECT_EQ(platform::readRegularFile(file.string(), 4, text, error), platform::ReadStatus::TooLarge);
  EXPECT_EQ(text, "0123");
  std::FILE* f = platform::openRegularFile(file.string());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(PlatformFiles, ReplaceIsWholeOrNothing) {
  TempDirectory dir("tolvane-files-replace");
  const fs::path target = dir.path / "data", link = dir.path / "link";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  fs::create_symlink("data", link);
  std::string error;
  // Through the link: the file it names is replaced, the link kept, the
  // permissions too.
  ASSERT_TRUE(platform::replaceFile(link.string(), std::string("new text"), error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(textOf(target), "new text");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A full disk: the old file stays and nothing is left beside it.
  {
    FileSizeLimit full(4);
    EXPECT_FALSE(platform::replaceFile(target.string(), std::string("longer than four"), error));
  }
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(textOf(target), "new text");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
  // What is not a regular file is not replaced.
  const fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(platform::replaceFile(fifo.string(), std::string("x"), error));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(PlatformFiles, AFailedAppendTakesBackItsPart) {
  TempDirectory dir("tolvane-files-append");
  const fs::path log = dir.path / "log";
  std::string error;
  EXPECT_EQ(platform::appendToFile(log.string(), "one\n", error), platform::AppendStatus::Appended);
  {
    FileSizeLimit full(10);
    EXPECT_EQ(platform::appendToFile(log.string(), "a line longer than the rest\n", error),
              platform::AppendStatus::Failed);
  }
  EXPECT_EQ(textOf(log), "one\n");
  EXPECT_EQ(platform::appendToFile("/dev/full", "x\n", error), platform::AppendStatus::Failed);
  // A FIFO nobody reads does not open (and does not wait).
  const fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(platform::appendToFile(fifo.string(), "x\n", error), platform::AppendStatus::NotOpened);
}

TEST(PlatformFiles, AnOutputIsNeverAFifo) {
  TempDirectory dir("tolvane-files-output");
  const fs::path fifo = dir.path / "fifo", file = dir.path / "file";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  bool isFifo = false;
  // Refused at once, with a reader as without one.
  EXPECT_EQ(platform::openOutputFile(fifo.string(), "w", &isFifo), nullptr);
  EXPECT_TRUE(isFifo);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  isFifo = false;
  EXPECT_EQ(platform::openOutputFile(fifo.string(), "a", &isFifo), nullptr);
  EXPECT_TRUE(isFifo);
  ::close(reader);
  // "w" empties a file, "a" appends; both create one; a device opens.
  for (const char* mode : {"w", "a", "a"}) {
    std::FILE* f = platform::openOutputFile(file.string(), mode, &isFifo);
    ASSERT_NE(f, nullptr) << mode;
    EXPECT_FALSE(isFifo);
    std::fputs(mode, f);
    std::fclose(f);
  }
  EXPECT_EQ(textOf(file), "waa");
  std::FILE* null = platform::openOutputFile("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  std::fclose(null);
  // Reading: what is not a regular file is told apart from a missing one.
  bool notRegular = false;
  EXPECT_EQ(platform::openRegularFile(fifo.string(), "r", &notRegular), nullptr);
  EXPECT_TRUE(notRegular);
  EXPECT_EQ(platform::openRegularFile((dir.path / "none").string(), "r", &notRegular), nullptr);
  EXPECT_FALSE(notRegular);
}

}  // namespace
