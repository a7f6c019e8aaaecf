// Child processes with pipes, for the adapter plug-in: start a program
// without a shell in a given directory at a lower priority, write to it
// without ever raising SIGPIPE in the caller, wait for its output or a
// wake-up, and reap it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct ChildProcess {
  pid_t pid = -1;
  int input = -1;   // write end of the child's standard input
  int output = -1;  // read end of the child's standard output and error
};

// Starts `program` with the arguments `args` (argv[0] is the program) in
// `directory`, its priority lowered by `niceIncrement`, standard input and
// output on two pipes (standard error joins the output), in a process
// group of its own.  The caller's working directory is left alone.  On
// failure returns false with the system's reason in `error`.
bool startChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                       int niceIncrement, ChildProcess& child, std::string& error);

// Writes all bytes; false when the reader has gone.  A broken pipe never
// raises SIGPIPE in the calling process.
bool writeAllNoSignal(int fd, const char* data, size_t size);

// A pipe whose write end wakes a thread blocked in waitForInput.
struct WakePipe {
  int readEnd = -1, writeEnd = -1;
};
bool openWakePipe(WakePipe& pipe);
void wake(const WakePipe& pipe);
void closeWakePipe(WakePipe& pipe);

enum class InputEvent { kData, kWoken, kError };
// Blocks until `fd` can be read (data or its end) or the wake pipe is
// written.
InputEvent waitForInput(int fd, const WakePipe& wakePipe);
// read() that retries on EINTR: bytes read, 0 at the end, -1 on error.
long readSome(int fd, char* buffer, size_t size);

// Waits up to `timeoutMillis` for the child to end and reaps it; true when
// it has ended.
bool reapChild(pid_t pid, int timeoutMillis);
// Ends the child and every process of its group at once and reaps the
// child.
void killChild(pid_t pid);

void closeDescriptor(int& fd);

// Lowers the calling thread's scheduling priority by `niceIncrement`.
void lowerThreadPriority(int niceIncrement);

// The path of the shared object (or program) that holds `address`, made
// absolute against the working directory when it was loaded by a relative
// name; empty when unknown.
std::string modulePathOf(const void* address);

}  // namespace platform
