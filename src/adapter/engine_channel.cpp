#include "adapter/engine_channel.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <system_error>

namespace calvaro {

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Removes the last four characters (an extension such as ".eng") when the
// text has that many.
std::string withoutExtension(const std::string& text) {
  return text.size() >= 4 ? text.substr(0, text.size() - 4) : text;
}

std::string cutTo(const std::string& text, size_t length) {
  return text.size() > length ? text.substr(0, length) : text;
}

// The engine and its reader thread run below the host's priority.
constexpr int kBelowNormal = 5;

// The channel whose reader runs on this thread; null on other threads.
thread_local const EngineChannel* tReaderOf = nullptr;

}  // namespace

PluginPaths pluginPathsFor(const std::string& modulePath) {
  PluginPaths paths;
  size_t slash = modulePath.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : modulePath.substr(0, slash + 1);
  std::string fileName = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
  paths.pluginName = lowerCase(fileName);
  // The extension is cut from the file name only, never from the folders
  // above it.
  std::string name = withoutExtension(fileName);
  paths.engineFolder = directory + name + "/";
  std::string base = paths.engineFolder + name;
  paths.program = base;
  paths.settingsFile = base + ".init";
  return paths;
}

std::string readProfileString(const std::string& path, const std::string& section, const std::string& key) {
  std::ifstream in(path);
  std::string line, current;
  const std::string wantedSection = lowerCase(section), wantedKey = lowerCase(key);
  while (std::getline(in, line)) {
    std::string text = trim(line);
    if (text.empty() || text[0] == ';') continue;
    if (text[0] == '[') {
      size_t close = text.find(']');
      current = lowerCase(trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    size_t equals = text.find('=');
    if (equals == std::string::npos || current != wantedSection) continue;
    if (lowerCase(trim(text.substr(0, equals))) != wantedKey) continue;
    std::string value = trim(text.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::string();
}

bool settingIsTrue(const std::string& value) { return lowerCase(value).find("true") != std::string::npos; }

EngineSettings readEngineSettings(const std::string& path) {
  EngineSettings s;
  s.analyzeMode = settingIsTrue(readProfileString(path, "Support", "AnalyzeMode"));
  s.ponderMode = settingIsTrue(readProfileString(path, "Support", "PonderMode"));
  s.castleAndEP = settingIsTrue(readProfileString(path, "Support", "CastleAndEP"));
  s.evaluationWhite = settingIsTrue(readProfileString(path, "Support", "EvaluationWhite"));
  s.commandLine = readProfileString(path, "Parameter", "CommandLine");
  s.author = cutTo(readProfileString(path, "Parameter", "Author"), kHostTextLength);
  s.engine = cutTo(readProfileString(path, "Parameter", "Engine"), kHostTextLength);
  s.debug = settingIsTrue(readProfileString(path, "Parameter", "Debug"));
  s.logfile = settingIsTrue(readProfileString(path, "Parameter", "Logfile"));
  return s;
}

std::vector<std::string> splitCommandLine(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) args.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) args.push_back(current);
  return args;
}

void LineSplitter::emit(size_t length, const LineHandler& onLine) {
  buffer_[length] = 0;
  onLine(buffer_);
  end_ = 0;
}

void LineSplitter::feed(const char* bytes, size_t count, const LineHandler& onLine) {
  for (size_t i = 0; i < count; ++i) {
    char b = bytes[i];
    bool pair = (b == '\n' && lastRead_ == '\r') || (b == '\r' && lastRead_ == '\n');
    bool previousKept = lastKept_;
    lastRead_ = b;
    if (pair) {
      // The second byte of CR LF or LF CR is dropped and the kept byte
      // before it ends the line.
      lastKept_ = false;
      if (!previousKept) continue;
      if (skipping_) {
        skipping_ = false;
      } else if (end_ > 0 && buffer_[end_ - 1] == '\r') {
        emit(end_ - 1, onLine);
      }
      continue;
    }
    lastKept_ = true;
    if (b == '\n') {
      if (skipping_)
        skipping_ = false;
      else
        emit(end_, onLine);
    } else if (skipping_) {
    } else if (end_ == kBufferSize) {
      emit(end_, onLine);
      skipping_ = true;
    } else {
      buffer_[end_++] = b;
    }
  }
}

void LineSplitter::finish(const LineHandler& onLine) {
  if (!skipping_ && end_ > 0) emit(end_, onLine);
  end_ = 0;
  skipping_ = false;
}

EngineChannel::~EngineChannel() {
  close(0);
  waitForReader();
  // Destroyed from its own reader's line handler: that thread is past help,
  // and a joinable thread must not be destroyed.
  if (reader_.joinable()) reader_.detach();
}

bool EngineChannel::onReaderThread() const { return tReaderOf == this; }

void EngineChannel::waitForReader() {
  if (reader_.joinable() && !onReaderThread()) reader_.join();
}

bool EngineChannel::start(const PluginPaths& paths, const std::vector<std::string>& args, const Echo& echo,
                          LineHandler onLine, EndHandler onEnd, std::string& error) {
  if (open_.load()) {
    error = "the engine is already running";
    return false;
  }
  // A reader that closed its own channel ends before its pipes are opened
  // anew; its own line handler cannot start the channel again.
  if (reader_.joinable() && onReaderThread()) {
    error = "the engine's last connection is still closing";
    return false;
  }
  waitForReader();
  if (!platform::openWakePipe(wake_)) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<std::string> argv;
  argv.push_back(paths.program);
  argv.insert(argv.end(), args.begin(), args.end());
  if (!platform::startChildProcess(paths.program, argv, paths.engineFolder, kBelowNormal, child_, error)) {
    error = paths.program + ": " + error;
    platform::closeWakePipe(wake_);
    return false;
  }
  if (echo.logfile) {
    std::string logPath = paths.engineFolder + "logfile.text";
    logFile_ = ::open(logPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  debug_ = echo.debug;
  onLine_ = std::move(onLine);
  onEnd_ = std::move(onEnd);
  splitter_ = LineSplitter();
  parsing_.store(true);
  open_.store(true);
  try {
    reader_ = std::thread([this] { readerLoop(); });
  } catch (const std::system_error& e) {
    error = std::string("cannot start the reader thread: ") + e.what();
    open_.store(false);
    platform::closeDescriptor(child_.input);
    platform::killChild(child_.pid);
    platform::closeDescriptor(child_.output);
    platform::closeWakePipe(wake_);
    platform::closeDescriptor(logFile_);
    return false;
  }
  return true;
}

void EngineChannel::send(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(sendLock_);
    if (child_.input < 0) return;
    platform::writeAllNoSignal(child_.input, line.data(), line.size());
    std::lock_guard<std::mutex> echoLock(echoLock_);
    if (logFile_ >= 0) {
      std::string text = "-> " + line;
      platform::writeAllNoSignal(logFile_, text.data(), text.size());
    }
  }
  // Give the engine the chance to read at once.
  sched_yield();
}

void EngineChannel::echoLine(const char* line) {
  std::lock_guard<std::mutex> lock(echoLock_);
  if (!debug_ && logFile_ < 0) return;
  while (*line == ' ' || *line == '\t') ++line;
  std::string text = std::string(line) + "\n";
  if (debug_) platform::writeAllNoSignal(2, text.data(), text.size());
  if (logFile_ >= 0) platform::writeAllNoSignal(logFile_, text.data(), text.size());
}

void EngineChannel::echoText(const std::string& text) {
  std::lock_guard<std::mutex> lock(echoLock_);
  if (debug_) platform::writeAllNoSignal(2, text.data(), text.size());
  if (logFile_ >= 0) platform::writeAllNoSignal(logFile_, text.data(), text.size());
}

void EngineChannel::readerLoop() {
  tReaderOf = this;
  platform::lowerThreadPriority(kBelowNormal);
  auto handle = [this](const char* line) {
    echoLine(line);
    if (parsing_.load()) onLine_(line);
  };
  char chunk[LineSplitter::kBufferSize];
  for (;;) {
    if (readerCloses_.load()) break;
    if (platform::waitForInput(child_.output, wake_) != platform::InputEvent::kData) break;
    long n = platform::readSome(child_.output, chunk, sizeof chunk);
    if (n > 0) {
      splitter_.feed(chunk, static_cast<size_t>(n), handle);
      continue;
    }
    // End of the engine's output (it has ended or closed it), or a failed
    // read: the think cannot go on.
    splitter_.finish(handle);
    break;
  }
  if (readerCloses_.exchange(false)) {
    platform::closeDescriptor(child_.output);
    platform::closeWakePipe(wake_);
    return;
  }
  if (onEnd_) onEnd_();
}

void EngineChannel::close(int graceMillis) {
  if (!open_.load()) return;
  parsing_.store(false);
  {
    std::lock_guard<std::mutex> lock(sendLock_);
    platform::closeDescriptor(child_.input);
  }
  if (!platform::reapChild(child_.pid, graceMillis)) platform::killChild(child_.pid);
  child_.pid = -1;
  platform::wake(wake_);
  if (onReaderThread()) {
    // Closed from the host's callback on the reader thread itself: the
    // thread ends as soon as this call returns into it, and closes its
    // pipes then.  It stays joinable for the next start() or the end of
    // this object, which wait for it.
    readerCloses_.store(true);
  } else {
    if (reader_.joinable()) reader_.join();
    platform::closeDescriptor(child_.output);
    platform::closeWakePipe(wake_);
  }
  {
    std::lock_guard<std::mutex> lock(echoLock_);
    platform::closeDescriptor(logFile_);
    debug_ = false;
  }
  open_.store(false);
}

}  // namespace calvaro
