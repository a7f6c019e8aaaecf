// Files from outside the engine: reading only what is a regular file, and
// never more than a bound; rewriting a file whole or not at all; appending
// a record whole or not at all.  Nothing here blocks on a FIFO or a device
// that stands where a file is expected.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Opens a file for reading ("r" or "rb") only when it is a regular file; a
// FIFO, a device or a directory answers nullptr as a missing file does,
// and sets `notRegular` when it is given.  Opening never waits for a
// writer.
std::FILE* openRegularFile(const std::string& path, const char* mode = "rb", bool* notRegular = nullptr);

// Opens a file to write in place: "w" empties it, "a" appends to it, both
// create a missing file.  A FIFO answers nullptr and sets `isFifo` when it
// is given, whether or not anything reads it: opening it would wait for a
// reader, and nothing written to it is kept.  A device opens as it is.
std::FILE* openOutputFile(const std::string& path, const char* mode, bool* isFifo = nullptr);

enum class ReadStatus {
  Whole,       // the whole file is in the content
  Missing,     // there is no such file
  NotRegular,  // a FIFO, a device or a directory: not read
  TooLarge,    // larger than the bound: the content holds its first bytes
  Failed,      // it could not be opened or read (permissions, read error)
};

// Reads a regular file of at most `maxBytes` bytes.  `error` receives the
// reason of Failed.
ReadStatus readRegularFile(const std::string& path, size_t maxBytes, std::string& content, std::string& error);

// Writes `size` bytes as a new file beside `path` and renames it over
// `path` only when all of it was written, flushed and closed: on any
// failure the old file stays as it was and `error` says why.  A symbolic
// link is followed (the file it names is replaced, the link kept); a path
// that names something other than a regular file is not replaced.  The new
// file keeps the old file's permissions.
bool replaceFile(const std::string& path, const void* data, size_t size, std::string& error);
inline bool replaceFile(const std::string& path, const std::string& text, std::string& error) {
  return replaceFile(path, text.data(), text.size(), error);
}

enum class AppendStatus {
  Appended,
  NotOpened,  // the file could not be opened (or is a FIFO nobody reads)
  Failed,     // the write or the close failed; a part written is taken back
};

// Appends the text to the file (created when missing) in one write.
AppendStatus appendToFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace platform
