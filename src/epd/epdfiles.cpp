#include "epd/epdfiles.h"

#include "epd/epdmemory.h"
#include "epd/epdmessage.h"
#include "epd/epdtext.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// A line of an EPD file is read in pieces of at most 4,094 characters.
constexpr int kLineBuffer = 4095;

}  // namespace

std::FILE* EPDOpenInput(const char* name, bool reportOpenFailure) {
  // A FIFO would hold the engine until something writes to it.
  bool notRegular = false;
  std::FILE* in = platform::openRegularFile(name, "r", &notRegular);
  if (notRegular) {
    EPDGlueMessage("Can't read %s: it is not a regular file\n", name);
  } else if (!in && reportOpenFailure) {
    EPDGlueMessage("Can't open %s for reading\n", name);
  }
  return in;
}

std::FILE* EPDOpenOutput(const char* name, const char* mode, bool reportOpenFailure) {
  bool fifo = false;
  std::FILE* out = platform::openOutputFile(name, mode, &fifo);
  if (fifo) {
    EPDGlueMessage("Can't write %s: it is a FIFO\n", name);
  } else if (!out && reportOpenFailure) {
    EPDGlueMessage("Can't open %s for writing\n", name);
  }
  return out;
}

int EPDForEachRecord(std::FILE* in, const std::function<bool(EPDRecord*)>& handle) {
  char line[kLineBuffer];
  while (std::fgets(line, sizeof line, in)) {
    EPDRecord* record = EPDDecode(line);
    if (!record) return 0;
    const bool ok = handle(record);
    EPDFreeRecord(record);
    if (!ok) return 0;
  }
  // The end of the lines must be the end of the file, not a failed read.
  return std::ferror(in) ? 0 : 1;
}

std::FILE* EPDOpenJobOutput(const char* inputName, const char* outputName, bool reportOpenFailure) {
  // Opening the input for writing would empty it before its first line
  // is read.
  if (platform::sameFile(inputName, outputName)) {
    EPDGlueMessage("Can't write %s: it is the input file\n", outputName);
    return nullptr;
  }
  return EPDOpenOutput(outputName, "w", reportOpenFailure);
}

bool EPDWriteRecord(std::FILE* out, EPDRecord* record) {
  char* text = EPDEncode(record);
  if (!text) return false;
  std::fprintf(out, "%s\n", text);
  EPDMemoryFree(text);
  // Each line is flushed, so a failing output stops a job at its first
  // record, before the work on the next one.
  return std::fflush(out) == 0 && !std::ferror(out);
}

bool EPDCloseOutput(std::FILE* out, const char* outputName) {
  const bool failed = std::ferror(out) != 0;
  // The close writes what is still buffered: its failure loses lines too.
  if (std::fclose(out) != 0 || failed) {
    EPDGlueMessage("Can't write %s\n", outputName);
    return false;
  }
  return true;
}

int EPDCopyRecords(const char* inputName, const char* outputName,
                   const std::function<bool(EPDRecord*, std::FILE*)>& job, bool reportOpenFailures) {
  std::FILE* in = EPDOpenInput(inputName, reportOpenFailures);
  if (!in) return 0;
  std::FILE* out = EPDOpenJobOutput(inputName, outputName, reportOpenFailures);
  if (!out) {
    std::fclose(in);
    return 0;
  }
  const int result = EPDForEachRecord(in, [&](EPDRecord* r) { return job(r, out); });
  std::fclose(in);
  const bool written = EPDCloseOutput(out, outputName);
  return result && written ? 1 : 0;
}
