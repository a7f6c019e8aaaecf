// The files of the EPD file jobs and commands: only regular files read,
// records read line by line, no FIFO written, an output that is never the
// input file, and a write or close that fails counted as the command's
// fault, never as its success.
#pragma once

#include <cstdio>
#include <functional>

#include "epd/epdrecord.h"

// Opens a file the command reads.  Only a regular file opens: anything
// else in its place (a FIFO, a device, a directory) is refused with a
// message; with `reportOpenFailure` a file that does not open is said too.
std::FILE* EPDOpenInput(const char* name, bool reportOpenFailure);
// Opens a file the command writes ("w") or appends to ("a") in place.  A
// FIFO is refused with a message; with `reportOpenFailure` a file that
// does not open is said too.
std::FILE* EPDOpenOutput(const char* name, const char* mode, bool reportOpenFailure);

// Handles each record of `in` in turn: the handler answers false to end
// with 0; a line that does not decode, or a read error, ends with 0 too.
int EPDForEachRecord(std::FILE* in, const std::function<bool(EPDRecord*)>& handle);

// Opens the output of a job that reads `inputName`.  An output that is the
// input file itself (by any name) is refused before anything is opened for
// writing; that refusal, and with `reportOpenFailure` a file that does not
// open, leave a message.  Null when refused or not opened.
std::FILE* EPDOpenJobOutput(const char* inputName, const char* outputName, bool reportOpenFailure);
// Writes the record's text and a line end, flushed; false when the text
// or the write failed.
bool EPDWriteRecord(std::FILE* out, EPDRecord* record);
// Closes an output file: false, with a message, when a write to it or the
// close failed.
bool EPDCloseOutput(std::FILE* out, const char* outputName);

// The frame of the jobs that copy one EPD file into another: the job
// handles (and usually writes) each record.  1 when every record was
// handled and the output was written whole.
int EPDCopyRecords(const char* inputName, const char* outputName,
                   const std::function<bool(EPDRecord*, std::FILE*)>& job, bool reportOpenFailures = false);
