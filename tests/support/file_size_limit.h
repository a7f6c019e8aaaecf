// A full disk for the programs a test starts: while one of these lives,
// every child started inherits a file size limit, so that its writes to
// regular files beyond `bytes` fail (with EFBIG, the signal ignored) as
// they would on a full disk; standard output, a pipe, is not affected.
// Works as root too, where a read-only directory does not stop writes.
#pragma once

#include <signal.h>
#include <sys/resource.h>

struct FileSizeLimit {
  rlimit saved{};
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
