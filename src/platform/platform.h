// The operating-system layer: time, standard input, files, paths, threads
// and spin locks.  Everything else in the engine reaches the system only
// through these calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Milliseconds since the process started (monotonic, 64-bit).
int64_t tickMillis();
// The same clock in tenths of a second: the engine's time stamps.
int64_t tickTenths();

// Records the calling thread as the main thread; call once at start.
void markMainThread();
// CPU time consumed by the main thread, in microseconds.
int64_t mainThreadCpuMicros();

// True when standard input has bytes waiting or has reached its end
// (a read would not block), also once a termination signal has ended it.
// Never blocks.
bool inputWaiting();
// Reads at most `size` bytes of standard input without buffering.
// Returns the byte count, 0 at end of input, -1 on a read error.
int readInput(char* buffer, int size);
// Makes a termination signal (SIGTERM) end standard input, so that the
// program quits as at the end of its input: the bytes the sender wrote
// into the pipe before it (an interface's "quit") are still read, a file
// as standard input is read no further, and a read waiting for input
// returns at once.  The handler only records the signal; whatever the
// program is doing goes on (a quit under way finishes).  Without the
// descriptors this needs, the signal keeps its default.
void endInputOnTerminate();
// The engine reads standard input in chunks of this size.
constexpr int kInputChunk = 512;

// Keeps the process alive when the reader of standard output goes away:
// a write to a closed pipe then fails instead of killing the process.
void ignoreBrokenPipe();
// Ignores the interrupt signal (the protocols' GUIs send it).
void ignoreInterrupt();

// Seeking with 64-bit offsets, and the size of a file.
bool fileSeek(std::FILE* file, int64_t offset);
int64_t fileSize(std::FILE* file);

// Joins a directory and a file name.  Both "\" and "/" separate
// directories; the Windows-style defaults ".\" and "c:\" (any drive letter
// alone) stand for the current directory.
std::string joinPath(const std::string& directory, const std::string& name);
// True when the directory exists and can be listed.
bool directoryExists(const std::string& path);
// True when both names exist and are one file (the same device and inode:
// also through a link or another spelling of the path).
bool sameFile(const std::string& a, const std::string& b);

// Raises the limit of open files to the hard limit (the tablebases keep
// one file open per table side and extent).
void raiseOpenFileLimit();

// Runs a program (args[0], looked up on PATH when it has no "/") with the
// given arguments and collects its standard output.  Returns its exit code,
// or -1 when it could not be started or did not end normally.
int runProgram(const std::vector<std::string>& args, std::string& output);

// Zeroed memory for a large table that is probed at random: on a cache-line
// boundary and, from 2 MB up, 2 MB aligned with the system asked for 2 MB
// pages (one address translation then covers 32768 lines instead of 64).
// When the system gives no such pages the memory is the same, in small
// pages.  Null when the memory cannot be had; freed by freeTableMemory.
void* allocateTableMemory(size_t bytes);
void freeTableMemory(void* memory);

// Sleeps the calling thread.
void sleepMillis(int millis);
// A hint to the processor inside a spin loop.
inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A spin lock on a 32-bit word: taken by atomic exchange with acquire
// order, released by a store with release order.
inline void spinLock(std::atomic<int32_t>& word) {
  while (word.exchange(1, std::memory_order_acquire) != 0) {
    while (word.load(std::memory_order_relaxed) != 0) cpuPause();
  }
}
inline bool spinTryLock(std::atomic<int32_t>& word) {
  return word.exchange(1, std::memory_order_acquire) == 0;
}
inline void spinUnlock(std::atomic<int32_t>& word) {
  word.store(0, std::memory_order_release);
}

}  // namespace platform
