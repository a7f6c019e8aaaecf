#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::string reason(int error) { return std::strerror(error); }

// Opens for reading without waiting for a FIFO's writer; the descriptor
// reads normally (blocking) afterwards.  -1 with errno set on failure,
// EINVAL standing for "not a regular file".
int openRegularDescriptor(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool writeAll(int fd, const char* data, size_t size, size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// The file a path stands for: the path itself, or what its symbolic link
// names (also when that does not exist yet).
bool resolveLink(const std::string& path, std::string& target, std::string& error) {
  struct stat st{};
  target = path;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
    return true;
  }
  if (errno != ENOENT) {
    error = reason(errno);
    return false;
  }
  // A link to a file not made yet: one level, relative to the link.
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) {
    error = reason(errno);
    return false;
  }
  target.assign(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (target[0] != '/' && slash != std::string::npos) target = path.substr(0, slash + 1) + target;
  return true;
}

}  // namespace

std::FILE* openRegularFile(const std::string& path, const char* mode, bool* notRegular) {
  const int fd = openRegularDescriptor(path);
  if (notRegular) *notRegular = fd < 0 && errno == EINVAL;
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) ::close(fd);
  return f;
}

std::FILE* openOutputFile(const std::string& path, const char* mode, bool* isFifo) {
  if (isFifo) *isFifo = false;
  const bool append = mode[0] == 'a';
  // Without waiting: a FIFO that nobody reads does not open (ENXIO), one
  // that is read is closed again below.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
  struct stat st{};
  if (fd < 0) {
    const int failure = errno;
    if (isFifo) *isFifo = failure == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    errno = failure;
    return nullptr;
  }
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    ::close(fd);
    if (isFifo) *isFifo = true;
    errno = EINVAL;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, append ? "a" : "w");
  if (!f) ::close(fd);
  return f;
}

ReadStatus readRegularFile(const std::string& path, size_t maxBytes, std::string& content, std::string& error) {
  content.clear();
  error.clear();
  const int fd = openRegularDescriptor(path);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Missing;
    if (errno == EINVAL) return ReadStatus::NotRegular;
    error = reason(errno);
    return ReadStatus::Failed;
  }
  ReadStatus status = ReadStatus::Whole;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = reason(errno);
      status = ReadStatus::Failed;
      break;
    }
    if (n == 0) break;
    const size_t room = maxBytes - content.size();
    if (static_cast<size_t>(n) > room) {
      content.append(buffer, room);
      status = ReadStatus::TooLarge;
      break;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return status;
}

bool replaceFile(const std::string& path, const void* data, size_t size, std::string& error) {
  error.clear();
  std::string target;
  if (!resolveLink(path, target, error)) return false;
  struct stat old{};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    error = "not a regular file";
    return false;
  }
  // A file its owner made read-only stays as it is, as it would when
  // written in place.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    error = reason(errno);
    return false;
  }
  // A sibling of the target, so that the rename stays within its file system.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%d-%d", static_cast<int>(::getpid()), attempt);
    temporary = target;
    temporary += suffix;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = reason(errno);
    return false;
  }
  if (exists) ::fchmod(fd, old.st_mode & 07777);
  size_t written;
  bool ok = writeAll(fd, static_cast<const char*>(data), size, written) && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    error = reason(failure);
  }
  return ok;
}

AppendStatus appendToFile(const std::string& path, const std::string& text, std::string& error) {
  error.clear();
  // A FIFO that nobody reads does not open instead of holding the engine.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return AppendStatus::NotOpened;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  struct stat before{};
  const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  size_t written;
  bool ok = writeAll(fd, text.data(), text.size(), written);
  int failure = ok ? 0 : errno;
  if (!ok && regular && written > 0) {
    // Take back the torn part, unless someone appended meanwhile.
    struct stat after{};
    if (::fstat(fd, &after) == 0 && after.st_size == before.st_size + static_cast<off_t>(written)) {
      const int truncated = ::ftruncate(fd, before.st_size);
      (void)truncated;
    }
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok) return AppendStatus::Appended;
  error = reason(failure);
  return AppendStatus::Failed;
}

}  // namespace platform
