#include "frontend/input.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

InputState inputState;

namespace {

// Takes `length` bytes from the front of the buffer as a line: a trailing
// carriage return is dropped, any other one becomes a blank.
void takeLineFromBuffer(int length, int consumed, char* out) {
  int n = length < kInputLineSize - 1 ? length : kInputLineSize - 1;
  std::memcpy(out, inputState.inputBuffer, static_cast<size_t>(n));
  while (n > 0 && out[n - 1] == '\r') --n;
  out[n] = 0;
  if (char* cr = std::strchr(out, '\r')) *cr = ' ';
  std::memmove(inputState.inputBuffer, inputState.inputBuffer + consumed, static_cast<size_t>(inputState.bufferLength - consumed));
  inputState.bufferLength -= consumed;
  inputState.inputBuffer[inputState.bufferLength] = 0;
}

// Length of the first line in the buffer, -1 when it is incomplete.
int lineEnd() {
  void* nl = std::memchr(inputState.inputBuffer, '\n', static_cast<size_t>(inputState.bufferLength));
  return nl ? static_cast<int>(static_cast<char*>(nl) - inputState.inputBuffer) : -1;
}

void dropBuffered() {
  inputState.bufferLength = 0;
  inputState.inputBuffer[0] = 0;
}

// Tries to take a complete line.  A line that does not fit the buffer is
// never cut into a shorter command: it is dropped whole (the front end says
// so) and reading goes on; at the end of input the last unfinished line is
// taken too.
bool takeAvailableLine(char* out) {
  for (;;) {
    int end = lineEnd();
    if (inputState.discarding) {
      if (end < 0) {
        dropBuffered();
        return false;
      }
      takeLineFromBuffer(0, end + 1, out);  // the tail of the dropped line
      inputState.discarding = false;
      continue;
    }
    if (end >= 0) {
      takeLineFromBuffer(end, end + 1, out);
      return true;
    }
    if (inputState.bufferLength >= kInputBufferSize - 1) {
      dropBuffered();
      inputState.discarding = true;
      if (inputState.overlongLineNotice) inputState.overlongLineNotice();
      continue;
    }
    if (inputState.endSeen && inputState.bufferLength > 0) {
      takeLineFromBuffer(inputState.bufferLength, inputState.bufferLength, out);
      return true;
    }
    return false;
  }
}

}  // namespace


void setInputSource(const InputSource& s) {
  inputState.source = s;
  inputState.bufferLength = 0;
  inputState.inputBuffer[0] = 0;
  inputState.endSeen = false;
  inputState.discarding = false;
}

void resetInput() { setInputSource({platform::inputWaiting, platform::readInput}); }

int readerInputAvailable() { return inputState.endSeen || inputState.source.available() ? 1 : 0; }

bool readerInputEnded() { return inputState.endSeen && inputState.bufferLength == 0; }

bool readerHasPartialLine() { return inputState.bufferLength > 0; }

bool readerInputPending() { return inputState.bufferLength > 0 || readerInputAvailable(); }

int readInputChunk() {
  if (inputState.endSeen) return 0;
  char chunk[platform::kInputChunk];
  int room = kInputBufferSize - 1 - inputState.bufferLength;
  int want = room < platform::kInputChunk ? room : platform::kInputChunk;
  if (want <= 0) return 1;  // full: the caller takes a cut line first
  int n = inputState.source.read(chunk, want);
  if (n < 0) std::exit(1);
  if (n == 0) {
    inputState.endSeen = true;
    return 0;
  }
  std::memcpy(inputState.inputBuffer + inputState.bufferLength, chunk, static_cast<size_t>(n));
  inputState.bufferLength += n;
  inputState.inputBuffer[inputState.bufferLength] = 0;
  return 1;
}

int readInputLine(bool blocking, char* out) {
  out[0] = 0;
  if (blocking) {
    for (;;) {
      if (takeAvailableLine(out)) return 1;
      if (inputState.endSeen) return -1;
      readInputChunk();
    }
  }
  if (takeAvailableLine(out)) return 1;
  if (inputState.endSeen || !readerInputAvailable()) return 0;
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
    while (i < inputState.bufferLength && isBlank(inputState.inputBuffer[i])) ++i;
    int j = i;
    while (j < inputState.bufferLength && !isBlank(inputState.inputBuffer[j])) ++j;
    bool complete = j < inputState.bufferLength || (inputState.endSeen && j > i);
    bool full = !complete && inputState.bufferLength >= kInputBufferSize - 1;
    if (complete || full) {
      n = j - i < size - 1 ? j - i : size - 1;
      std::memcpy(out, inputState.inputBuffer + i, static_cast<size_t>(n));
      out[n] = 0;
      std::memmove(inputState.inputBuffer, inputState.inputBuffer + j, static_cast<size_t>(inputState.bufferLength - j));
      inputState.bufferLength -= j;
      inputState.inputBuffer[inputState.bufferLength] = 0;
      if (complete) return n;
      // A word longer than the buffer: its head is the value, the rest of
      // it is dropped as it arrives.
      for (;;) {
        if (!readInputChunk()) return n;
        int k = 0;
        while (k < inputState.bufferLength && !isBlank(inputState.inputBuffer[k])) ++k;
        std::memmove(inputState.inputBuffer, inputState.inputBuffer + k, static_cast<size_t>(inputState.bufferLength - k));
        inputState.bufferLength -= k;
        inputState.inputBuffer[inputState.bufferLength] = 0;
        if (inputState.bufferLength > 0) return n;
      }
    }
    if (inputState.endSeen) return 0;
    if (!readInputChunk()) return 0;
  }
}

