#include "platform/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

void closePair(int fds[2]) {
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) {
      close(fds[i]);
      fds[i] = -1;
    }
}

// Tells the parent why the child could not become the program.
[[noreturn]] void failChild(int status) {
  int code = errno;
  ssize_t ignored = write(status, &code, sizeof code);
  (void)ignored;
  _exit(127);
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void runChild(const char* program, char* const* argv, const char* directory, int niceIncrement,
                           int input, int output, int status) {
  auto fail = [status]() { failChild(status); };
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) fail();
  if (chdir(directory) != 0) fail();
  setpgid(0, 0);
  errno = 0;
  int current = getpriority(PRIO_PROCESS, 0);
  if (errno == 0) setpriority(PRIO_PROCESS, 0, current + niceIncrement);
  // The host may block or ignore signals; the engine starts with defaults.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  execv(program, argv);
  failChild(status);
}

}  // namespace

bool startChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                       int niceIncrement, ChildProcess& child, std::string& error) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, status[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    closePair(in);
    closePair(out);
    closePair(status);
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    error = std::strerror(errno);
    closePair(in);
    closePair(out);
    closePair(status);
    return false;
  }
  if (pid == 0) runChild(program.c_str(), argv.data(), directory.c_str(), niceIncrement, in[0], out[1], status[1]);

  close(in[0]);
  close(out[1]);
  close(status[1]);
  // The status pipe closes unread when exec succeeds; otherwise it carries
  // the child's errno.
  int code = 0;
  long n = readSome(status[0], reinterpret_cast<char*>(&code), sizeof code);
  close(status[0]);
  if (n > 0) {
    error = std::strerror(code);
    close(in[1]);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return false;
  }
  child.pid = pid;
  child.input = in[1];
  child.output = out[0];
  return true;
}

bool writeAllNoSignal(int fd, const char* data, size_t size) {
  // Block SIGPIPE in this thread for the write; a SIGPIPE raised by it is
  // taken off the pending set before the mask is restored.
  sigset_t pipeSet, oldMask, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
  bool ok = true;
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  if (!ok && errno == EPIPE && !wasPending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  return ok;
}

bool openWakePipe(WakePipe& p) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  p.readEnd = fds[0];
  p.writeEnd = fds[1];
  return true;
}

void wake(const WakePipe& p) {
  if (p.writeEnd < 0) return;
  char byte = 1;
  writeAllNoSignal(p.writeEnd, &byte, 1);
}

void closeWakePipe(WakePipe& p) {
  closeDescriptor(p.readEnd);
  closeDescriptor(p.writeEnd);
}

InputEvent waitForInput(int fd, const WakePipe& wakePipe) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe.readEnd, POLLIN, 0}};
    int r = poll(fds, wakePipe.readEnd >= 0 ? 2 : 1, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return InputEvent::kError;
    }
    if (wakePipe.readEnd >= 0 && (fds[1].revents & POLLIN)) return InputEvent::kWoken;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return InputEvent::kData;
    if (fds[0].revents & POLLNVAL) return InputEvent::kError;
  }
}

long readSome(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool reapChild(pid_t pid, int timeoutMillis) {
  if (pid <= 0) return true;
  for (int waited = 0;; waited += 10) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (waited >= timeoutMillis) return false;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void killChild(pid_t pid) {
  if (pid <= 0) return;
  // The child leads a process group of its own (see runChild): ending the
  // group ends what the child has started too, which would otherwise live
  // on, reparented.  The group is the child's alone while it is unreaped.
  if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void closeDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void lowerThreadPriority(int niceIncrement) {
  // Linux keeps a nice value per thread.
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  errno = 0;
  int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + niceIncrement);
}

std::string modulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || !*info.dli_fname) return std::string();
  std::string path = info.dli_fname;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    path = std::string(cwd) + "/" + path;
  }
  return path;
}

}  // namespace platform
