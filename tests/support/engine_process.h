// Runs an engine program as a child process with pipes on its standard
// input and output, for end-to-end transcripts: send lines, wait (with a
// timeout) for lines, close the input, collect the exit code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

class EngineProcess {
 public:
  // Starts `program` with `args` in directory `dir`.
  EngineProcess(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~EngineProcess() {
    closeInput();
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fromChild_ >= 0) close(fromChild_);
  }

  void send(const std::string& line) {
    std::string text = line + "\n";
    if (toChild_ >= 0 && write(toChild_, text.data(), text.size()) < 0) {
    }
  }
  // "setboard FEN" as the program reads it: the oldest build takes the FEN
  // from the line after the word.
  void sendSetboard(const std::string& fen, bool fenOnNextLine) {
    if (fenOnNextLine) {
      send("setboard");
      send(fen);
    } else {
      send("setboard " + fen);
    }
  }
  void closeInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }

  // The next line of output, or nullopt-like false when none came in time.
  bool nextLine(std::string& line, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        transcript_.push_back(line);
        return true;
      }
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0 || eof_) return false;
      pollfd fd{fromChild_, POLLIN, 0};
      if (poll(&fd, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fromChild_, buf, sizeof buf);
      if (n <= 0) {
        eof_ = true;
        if (!pending_.empty()) {
          pending_ += '\n';
          continue;
        }
        return false;
      }
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

  // Reads lines until one matches; returns it (empty when none came).
  std::string waitFor(const std::function<bool(const std::string&)>& match, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0 || !nextLine(line, left)) return std::string();
      if (match(line)) return line;
    }
  }
  std::string waitForPrefix(const std::string& prefix, int timeoutMs = 10000) {
    return waitFor([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, timeoutMs);
  }
  // The first line that holds `text` anywhere (console prompts have no
  // line end, so the next output follows them on the same line).
  std::string waitForText(const std::string& text, int timeoutMs = 10000) {
    return waitFor([&](const std::string& l) { return l.find(text) != std::string::npos; }, timeoutMs);
  }
  // All lines up to and including the first that matches.
  std::vector<std::string> linesUntil(const std::function<bool(const std::string&)>& match, int timeoutMs = 10000) {
    size_t start = transcript_.size();
    waitFor(match, timeoutMs);
    return std::vector<std::string>(transcript_.begin() + static_cast<long>(start), transcript_.end());
  }

  // Waits for the process to end; its exit code, or -1 on a timeout or a
  // signal.  With `resendSignal`, that signal is sent again each time round
  // the wait while the process runs (one lands in whatever it is doing).
  int exitCode(int timeoutMs = 10000, int resendSignal = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (resendSignal) sendSignal(resendSignal);
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        // What the child wrote before it ended may still wait in the pipe,
        // a prompt without a line end among it.
        std::string line;
        while (nextLine(line, 1000)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // Keep draining output so the child never blocks on a full pipe.
      std::string line;
      nextLine(line, 20);
    }
    return -1;
  }

  const std::vector<std::string>& transcript() const { return transcript_; }

  // Sends a signal to the running process, or to one of its threads.
  void sendSignal(int sig) {
    if (pid_ > 0 && !exited_) kill(pid_, sig);
  }
  void sendSignalToThread(pid_t thread, int sig) {
    if (pid_ > 0 && !exited_) syscall(SYS_tgkill, pid_, thread, sig);
  }
  // The ids of the running process's threads other than its main thread,
  // from /proc (none where it cannot be read).
  std::vector<pid_t> otherThreads() const {
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
      const pid_t id = static_cast<pid_t>(std::stol(entry.path().filename().string()));
      if (id != pid_) out.push_back(id);
    }
    return out;
  }
  // Waits until the main thread is in `state` as /proc shows it ('S':
  // asleep, as in a read of its input; 'T': stopped), reading its output
  // meanwhile; false when it never is in time, or /proc cannot tell.
  bool waitForState(char state, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string field = std::string(") ") + state + " ";
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const size_t name = text.rfind(')');  // the program's name may hold spaces
      if (name == std::string::npos) return false;
      if (text.compare(name, field.size(), field) == 0) return true;
      std::string line;
      nextLine(line, 1);
    }
    return false;
  }

  // The processor time the running child has used (all its threads, user
  // and system), from /proc; -1 where it cannot be read.
  int64_t cpuMillis() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');  // the program's name may hold spaces
    if (name == std::string::npos) return -1;
    std::istringstream fields(text.substr(name + 1));
    std::string field;
    long long utime = -1, stime = -1;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    if (utime < 0 || stime < 0) return -1;
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  bool eof_ = false, exited_ = false;
  std::string pending_;
  std::vector<std::string> transcript_;
};

// A WinBoard thinking line: depth, score, time and nodes, then the moves.
inline bool isWinboardThinkingLine(const std::string& l) {
  static const std::regex line(R"(^ *\d+ +-?\d+ +\d+ +\d+ )");
  return std::regex_search(l, line);
}

// A fresh temporary directory, removed at the end of its scope.
struct TempDirectory {
  std::filesystem::path path;
  explicit TempDirectory(const std::string& name) {
    path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDirectory() { std::filesystem::remove_all(path); }
};
