#include "frontend/input.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

InputState inputState;

namespace {

bool stdinAvailable() { return platform::inputWaiting(); }
int stdinRead(char* buffer, int size) { return platform::readInput(buffer, size); }

InputSource source{stdinAvailable, stdinRead};
int bufferLength = 0;
bool endSeen = false;
// A line longer than the buffer is being dropped, up to its line end.
bool discarding = false;

// Takes `length` bytes from the front of the buffer as a line: a trailing
// carriage return is dropped, any other one becomes a blank.
void takeLineFromBuffer(int length, int consumed, char* out) {
  int n = length < kInputLineSize - 1 ? length : kInputLineSize - 1;
  std::memcpy(out, inputState.inputBuffer, static_cast<size_t>(n));
  while (n > 0 && out[n - 1] == '\r') --n;
  out[n] = 0;
  if (char* cr = std::strchr(out, '\r')) *cr = ' ';
  std::memmove(inputState.inputBuffer, inputState.inputBuffer + consumed, static_cast<size_t>(bufferLength - consumed));
  bufferLength -= consumed;
  inputState.inputBuffer[bufferLength] = 0;
}

// Length of the first line in the buffer, -1 when it is incomplete.
int lineEnd() {
  void* nl = std::memchr(inputState.inputBuffer, '\n', static_cast<size_t>(bufferLength));
  return nl ? static_cast<int>(static_cast<char*>(nl) - inputState.inputBuffer) : -1;
}

void dropBuffered() {
  bufferLength = 0;
  inputState.inputBuffer[0] = 0;
}

// Tries to take a complete line.  A line that does not fit the buffer is
// never cut into a shorter command: it is dropped whole (the front end says
// so) and reading goes on; at the end of input the last unfinished line is
// taken too.
bool takeAvailableLine(char* out) {
  for (;;) {
    int end = lineEnd();
    if (discarding) {
      if (end < 0) {
        dropBuffered();
        return false;
      }
      takeLineFromBuffer(0, end + 1, out);  // the tail of the dropped line
      discarding = false;
      continue;
    }
    if (end >= 0) {
      takeLineFromBuffer(end, end + 1, out);
      return true;
    }
    if (bufferLength >= kInputBufferSize - 1) {
      dropBuffered();
      discarding = true;
      if (inputState.overlongLineNotice) inputState.overlongLineNotice();
      continue;
    }
    if (endSeen && bufferLength > 0) {
      takeLineFromBuffer(bufferLength, bufferLength, out);
      return true;
    }
    return false;
  }
}

}  // namespace


void setInputSource(const InputSource& s) {
  source = s;
  bufferLength = 0;
  inputState.inputBuffer[0] = 0;
  endSeen = false;
  discarding = false;
}

void resetInput() { setInputSource({stdinAvailable, stdinRead}); }

int readerInputAvailable() { return endSeen || source.available() ? 1 : 0; }

bool readerInputEnded() { return endSeen && bufferLength == 0; }

bool readerHasPartialLine() { return bufferLength > 0; }

bool readerInputPending() { return bufferLength > 0 || readerInputAvailable(); }

int readInputChunk() {
  if (endSeen) return 0;
  char chunk[platform::kInputChunk];
  int room = kInputBufferSize - 1 - bufferLength;
  int want = room < platform::kInputChunk ? room : platform::kInputChunk;
  if (want <= 0) return 1;  // full: the caller takes a cut line first
  int n = source.read(chunk, want);
  if (n < 0) std::exit(1);
  if (n == 0) {
    endSeen = true;
    return 0;
  }
  std::memcpy(inputState.inputBuffer + bufferLength, chunk, static_cast<size_t>(n));
  bufferLength += n;
  inputState.inputBuffer[bufferLength] = 0;
  return 1;
}

int readInputLine(bool blocking, char* out) {
  out[0] = 0;
  if (blocking) {
    for (;;) {
      if (takeAvailableLine(out)) return 1;
      if (endSeen) return -1;
      readInputChunk();
    }
  }
  if (takeAvailableLine(out)) return 1;
  if (endSeen || !readerInputAvailable()) return 0;
  readInputChunk();
  return takeAvailableLine(out) ? 1 : 0;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int readInputWord(char* out, int size) {
  out[0] = 0;
  int n = 0;
  for (;;) {
    // Skip blanks and line ends, then take the word.
    int i = 0;
    while (i < bufferLength && isBlank(inputState.inputBuffer[i])) ++i;
    int j = i;
    while (j < bufferLength && !isBlank(inputState.inputBuffer[j])) ++j;
    bool complete = j < bufferLength || (endSeen && j > i);
    bool full = !complete && bufferLength >= kInputBufferSize - 1;
    if (complete || full) {
      n = j - i < size - 1 ? j - i : size - 1;
      std::memcpy(out, inputState.inputBuffer + i, static_cast<size_t>(n));
      out[n] = 0;
      std::memmove(inputState.inputBuffer, inputState.inputBuffer + j, static_cast<size_t>(bufferLength - j));
      bufferLength -= j;
      inputState.inputBuffer[bufferLength] = 0;
      if (complete) return n;
      // A word longer than the buffer: its head is the value, the rest of
      // it is dropped as it arrives.
      for (;;) {
        if (!readInputChunk()) return n;
        int k = 0;
        while (k < bufferLength && !isBlank(inputState.inputBuffer[k])) ++k;
        std::memmove(inputState.inputBuffer, inputState.inputBuffer + k, static_cast<size_t>(bufferLength - k));
        bufferLength -= k;
        inputState.inputBuffer[bufferLength] = 0;
        if (bufferLength > 0) return n;
      }
    }
    if (endSeen) return 0;
    if (!readInputChunk()) return 0;
  }
}

int readInputCharacter() {
  while (bufferLength == 0) {
    if (endSeen || !readInputChunk()) return -1;
  }
  const int c = static_cast<unsigned char>(inputState.inputBuffer[0]);
  std::memmove(inputState.inputBuffer, inputState.inputBuffer + 1, static_cast<size_t>(bufferLength - 1));
  --bufferLength;
  inputState.inputBuffer[bufferLength] = 0;
  return c;
}
