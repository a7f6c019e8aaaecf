#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// The process's clocks: the start of its tick count and the main thread's
// CPU clock (set once by markMainThread).
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
clockid_t mainCpuClock = CLOCK_PROCESS_CPUTIME_ID;
}  // namespace

int64_t tickMillis() {
  auto elapsed = std::chrono::steady_clock::now() - processStart;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

int64_t tickTenths() { return tickMillis() / 100; }

void markMainThread() {
  clockid_t id;
  if (pthread_getcpuclockid(pthread_self(), &id) == 0) mainCpuClock = id;
}

int64_t mainThreadCpuMicros() {
  timespec ts{};
  if (clock_gettime(mainCpuClock, &ts) != 0) return 0;
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

namespace {

// Set by the termination signal's handler, on whichever thread it runs.
std::atomic<bool> terminateSeen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
// The handler writes a byte here, so that a reader blocked in poll wakes.
int wakePipe[2] = {-1, -1};
// The bytes of standard input still read after the signal (-1: not yet
// counted).  Only the reading thread touches it.
int64_t bytesBeforeEnd = -1;

extern "C" void onTerminate(int) {
  const int saved = errno;
  terminateSeen.store(true);
  const char byte = 1;
  ssize_t ignored = write(wakePipe[1], &byte, 1);  // non-blocking: a full pipe wakes the reader all the same
  (void)ignored;
  errno = saved;
}

// A read of `fd` would not block (bytes waiting, or its end).
bool readable(int fd, int timeoutMillis) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMillis) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int readStandardInput(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(0, buffer, size);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

// After the signal: what was waiting in a pipe, a socket or a terminal
// then, and after it the end; never a wait.
int readBeforeEnd(char* buffer, int size) {
  if (bytesBeforeEnd < 0) {
    struct stat st{};
    int waiting = 0;
    bytesBeforeEnd =
        fstat(0, &st) == 0 && !S_ISREG(st.st_mode) && ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0 ? waiting : 0;
  }
  if (bytesBeforeEnd == 0 || !readable(0, 0)) return 0;
  const int want = bytesBeforeEnd < size ? static_cast<int>(bytesBeforeEnd) : size;
  const int n = readStandardInput(buffer, static_cast<size_t>(want));
  bytesBeforeEnd = n > 0 ? bytesBeforeEnd - n : 0;
  return n < 0 ? 0 : n;
}

}  // namespace

bool inputWaiting() { return terminateSeen.load() || readable(0, 0); }

int readInput(char* buffer, int size) {
  for (;;) {
    if (terminateSeen.load()) return readBeforeEnd(buffer, size);
    // Standard input and the handler's pipe: the signal wakes the wait.
    pollfd fds[2] = {{0, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;  // the read below reports what is wrong
    }
    if (fds[0].revents != 0) break;
  }
  return readStandardInput(buffer, static_cast<size_t>(size));
}

void endInputOnTerminate() {
  if (wakePipe[0] >= 0) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
    return;
  }
  struct sigaction action{};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  // Every other call that the signal interrupts goes on as if it had not
  // come (the writes of a quit under way among them).
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  // A signal blocked by the starting process would never arrive; the
  // threads started later inherit this mask.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
}

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }
void ignoreInterrupt() { std::signal(SIGINT, SIG_IGN); }

bool fileSeek(std::FILE* file, int64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t fileSize(std::FILE* file) {
  off_t here = ftello(file);
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(file);
  fseeko(file, here, SEEK_SET);
  return static_cast<int64_t>(end);
}

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "." or ".\" or a drive letter with or without its root: the current
// directory of this system.
bool meansCurrentDirectory(const std::string& d) {
  if (d.empty() || d == "." || d == ".\\" || d == "./") return true;
  if (d.size() >= 2 && d.size() <= 3 && d[1] == ':' &&
      ((d[0] >= 'a' && d[0] <= 'z') || (d[0] >= 'A' && d[0] <= 'Z')) &&
      (d.size() == 2 || isSeparator(d[2])))
    return true;
  return false;
}
}  // namespace

std::string joinPath(const std::string& directory, const std::string& name) {
  std::string result;
  if (!meansCurrentDirectory(directory)) {
    result = directory;
    for (char& c : result)
      if (c == '\\') c = '/';
    if (!result.empty() && result.back() != '/') result += '/';
  }
  for (char c : name) result += (c == '\\') ? '/' : c;
  return result;
}

bool directoryExists(const std::string& path) {
  struct stat st{};
  std::string p = meansCurrentDirectory(path) ? std::string(".") : joinPath(path, "");
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first{}, second{};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void raiseOpenFileLimit() {
  struct rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

int runProgram(const std::vector<std::string>& args, std::string& output) {
  output.clear();
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (child == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void* allocateTableMemory(size_t bytes) {
  constexpr size_t kLine = 64, kHugePage = size_t{2} << 20;
  void* memory = nullptr;
  size_t rounded = 0;
  if (bytes >= kHugePage) {
    rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    memory = std::aligned_alloc(kHugePage, rounded);
    // Asked before the first touch, so that the zeroing below faults the
    // memory in as 2 MB pages; a refusal leaves small pages.
    if (memory) madvise(memory, rounded, MADV_HUGEPAGE);
  }
  if (!memory) {
    rounded = (bytes + kLine - 1) / kLine * kLine;
    memory = std::aligned_alloc(kLine, rounded);
  }
  if (memory) std::memset(memory, 0, rounded);
  return memory;
}

void freeTableMemory(void* memory) { std::free(memory); }

void sleepMillis(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

}  // namespace platform
