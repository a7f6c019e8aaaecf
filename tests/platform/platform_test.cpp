/*
 * Exercises the platform layer against the real operating system: path joining, clocks, the spin
 * lock, the open-file limit, table memory and child processes. The tests share no fixture and need
 * no order, though the raised file limit stays in force for the rest of the process.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "platform/platform.h"

TEST(Platform, JoinPathAcceptsBothSeparatorsAndWindowsDefaults) {
  // A current directory or bare drive in Windows form adds nothing, so the name comes back alone;
  // elsewhere backslashes turn into slashes and a trailing slash is not doubled.
  struct Case {
    const char* dir;
    const char* name;
    const char* expected;
  } cases[] = {
      {".\\", "OPBKS.DAT", "OPBKS.DAT"},   {"c:\\", "kqk.nbw", "kqk.nbw"},
      {"C:", "kqk.nbw", "kqk.nbw"},       {"", "book.lrn", "book.lrn"},
      {"/tmp/tb", "kqk.nbw", "/tmp/tb/kqk.nbw"},
      {"/tmp/tb/", "kqk.nbw", "/tmp/tb/kqk.nbw"},
      {"books\\main", "OPBKS.DAT", "books/main/OPBKS.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::joinPath(c.dir, c.name), c.expected) << c.dir;
}

TEST(Platform, TicksAreMonotonicTenths) {
  int64_t a = platform::tickMillis();
  platform::sleepMillis(120);
  int64_t b = platform::tickMillis();
  // Asks for 100 of the 120 ms slept, which leaves room for coarse clocks.
  EXPECT_GE(b - a, 100);
  int64_t before = platform::tickTenths();
  int64_t millis = platform::tickMillis();
  int64_t after = platform::tickTenths();
  // The millisecond reading lies between the two tenths, so a boundary crossed midway still
  // passes: 12, then 1300 ms, then 13.
  EXPECT_LE(before, millis / 100);
  EXPECT_GE(after, millis / 100);
}

TEST(Platform, SpinLockExcludesOtherThreads) {
  std::atomic<int32_t> lock{0};
  int counter = 0;  // guarded by the lock only
  auto work = [&] {
    for (int i = 0; i < 100000; ++i) {
      platform::spinLock(lock);
      ++counter;
      platform::spinUnlock(lock);
    }
  };
  std::thread t(work);
  // Both threads run the loop at once; an increment lost to a broken lock would leave less than 2
  // * 100000.
  work();
  t.join();
  EXPECT_EQ(counter, 200000);
  // The first try keeps the lock, so the second fails even on the same thread.
  EXPECT_TRUE(platform::spinTryLock(lock));
  EXPECT_FALSE(platform::spinTryLock(lock));
}

TEST(Platform, OpenFileLimitRaisedToTheHardLimit) {
  platform::raiseOpenFileLimit();
  struct rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

TEST(Platform, TableMemoryIsZeroedAlignedAndWritable) {
  // Below 2 MB on a cache line; from 2 MB up on a 2 MB boundary.  Every
  // byte reads 0 and takes a write (the sanitizer builds check the extent).
  struct Case {
    size_t bytes;
    uintptr_t alignment;
  } cases[] = {{48, 64},
               {100 * 48, 64},
               {size_t{2} << 20, uintptr_t{2} << 20},
               {(size_t{5} << 20) + 48, uintptr_t{2} << 20}};
  for (const auto& c : cases) {
    auto* memory = static_cast<unsigned char*>(platform::allocateTableMemory(c.bytes));
    ASSERT_NE(memory, nullptr) << c.bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % c.alignment, 0u) << c.bytes;
    size_t nonZero = 0;
    for (size_t i = 0; i < c.bytes; ++i) nonZero += memory[i] != 0;
    EXPECT_EQ(nonZero, 0u) << c.bytes;
    memory[0] = memory[c.bytes - 1] = 0xff;
    platform::freeTableMemory(memory);
  }
  platform::freeTableMemory(nullptr);
}

TEST(Platform, RunProgramCollectsOutputAndExitCode) {
  std::string out;
  EXPECT_EQ(platform::runProgram({"sh", "-c", "echo one; echo two; exit 3"}, out), 3);
  EXPECT_EQ(out, "one\ntwo\n");
  // 127 is the shell's code for a command not found; the output of the run before must be cleared
  // too.
  EXPECT_EQ(platform::runProgram({"/nonexistent/program"}, out), 127);
  EXPECT_EQ(out, "");
  EXPECT_EQ(platform::runProgram({}, out), -1);
}
