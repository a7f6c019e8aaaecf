// The one line reader that serves all input: the game loop, the edit and
// analyze loops, the search's polling and commands that read a further
// word.  Nothing else reads standard input.
#pragma once

#include <deque>
#include <string>

#include "platform/platform.h"

constexpr int kInputBufferSize = 8128;  // bytes read and not yet taken as lines
constexpr int kInputLineSize = 8192;    // one line

// Where bytes come from: standard input, or a test's fake.  `read` returns
// the byte count, 0 at the end of input, -1 on a failing read.
struct InputSource {
  bool (*available)();
  int (*read)(char* buffer, int size);
};

// The whole reader: its source, buffers, the read position, the held
// lines and the notice hook.  A fresh `InputState{}` is a reader of
// standard input with nothing buffered or held.
struct InputState {
  InputSource source{platform::inputWaiting, platform::readInput};
  char inputBuffer[kInputBufferSize] = {};
  int bufferLength = 0;     // bytes in inputBuffer
  bool endSeen = false;     // the source has ended
  bool discarding = false;  // a line longer than the buffer is being dropped, up to its line end
  char inputLine[kInputLineSize] = {};
  // Lines that a search refused or stopped on (result 2 or 3), or that
  // ended a ponder search: the game loop's next turns take them before
  // reading.
  std::deque<std::string> heldLines;
  // Called when a line longer than the buffer arrives; the line is dropped
  // whole and reading goes on.
  void (*overlongLineNotice)() = nullptr;
};
extern InputState inputState;

// Reads from `source` from now on, with the buffer emptied (the notice
// hook stays).
void setInputSource(const InputSource& source);
// Back to standard input, with the buffer emptied.
void resetInput();

// Non-zero when input is waiting (or has ended: a read would not block).
int readerInputAvailable();
// Reads up to 512 bytes into the buffer: 1 when bytes came, 0 at the end
// of input.  A failing read ends the process with exit code 1.
int readInputChunk();
// 1 with a line in `out`; 0 when no complete line is there (non-blocking
// only; see inputEnded); -1 at the end of input (blocking only).  A last
// line without its line end is still taken at the end of input.
int readInputLine(bool blocking, char* out);
// True once standard input has ended.
bool readerInputEnded();
// True when bytes of an incomplete line are buffered.
bool readerHasPartialLine();
// True when a line has come or is coming: bytes buffered, or waiting to be
// read, or the input has ended.
bool readerInputPending();
// The next blank-delimited word of the input, for commands that take their
// value from the following input; empty at the end of input.
int readInputWord(char* out, int size);
