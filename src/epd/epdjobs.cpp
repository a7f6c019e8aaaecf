/*
 * Rewrites, enumerates and judges EPD files one record at a time. The jobs that write a second
 * file hand EPDCopyRecords a handler, and it opens and closes both files and stops at the first
 * handler that answers false. Scoring and the cook search only read, through EPDForEachRecord, and
 * close their input themselves. EPDFileScore fills the totals that EPDReportScore then turns into
 * messages, while EPDFileEnumerate loads each record onto the kit's shared board and counts from
 * there.
 */
#include "epd/epdjobs.h"

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "epd/epdfiles.h"
#include "epd/epdkit.h"
#include "epd/epdmessage.h"

// A record whose variation cannot be repaired is not written and ends the job.
int EPDFileRepair(const char* inputName, const char* outputName) {
  return EPDCopyRecords(inputName, outputName,
                        [](EPDRecord* r, std::FILE* out) { return EPDRepairVariation(r) && EPDWriteRecord(out, r); });
}

// Decoding and encoding the record again is the whole of the normalizing.
int EPDFileNormalize(const char* inputName, const char* outputName) {
  return EPDCopyRecords(inputName, outputName, [](EPDRecord* r, std::FILE* out) { return EPDWriteRecord(out, r); });
}

int EPDFileBookupFix(const char* inputName, const char* outputName) {
  return EPDCopyRecords(
      inputName, outputName,
      [](EPDRecord* r, std::FILE* out) {
        EPDRecord* kept = EPDRecordCopy(r);
        // The operations are copied because the two records are freed separately, `r` by
        // EPDForEachRecord and `kept` below. A record that lacks one of them is still written.
        for (int opcode : {static_cast<int>(epdOpCe), static_cast<int>(epdOpPv)})
          if (const EPDOperation* op = EPDFindOpcode(r, opcode)) EPDAppendOperation(kept, EPDOperationCopy(op));
        // The answer is held back so that the copy is freed after a failed write too.
        const bool ok = EPDWriteRecord(out, kept);
        EPDFreeRecord(kept);
        return ok;
      },
      true);
}

namespace {

// The first operand of the record's operation `opcode` as a count: decimal
// digits only, within int64_t; false for a missing operand or other text.
bool countOperand(const EPDRecord* r, int opcode, int64_t& value) {
  const char* text = EPDFirstOperandText(r, opcode);
  // The digit test also turns away a minus sign, which from_chars would accept. Below, "12x" fails
  // because the parse stops before the end, and a number past the range fails by its error code.
  if (!text || !std::isdigit(static_cast<unsigned char>(*text))) return false;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end;
}

}  // namespace

int EPDFileScore(const char* resultName, EPDScoreTotals& totals) {
  // Reset before the file is opened, so a failed open leaves zero totals; a failure further on
  // leaves the sums of the records before it.
  totals = EPDScoreTotals{};
  std::FILE* in = EPDOpenInput(resultName, false);
  if (!in) return 0;
  const int result = EPDForEachRecord(in, [&](EPDRecord* r) {
    const EPDOperation* am = EPDFindOpcode(r, epdOpAm);
    const EPDOperation* bm = EPDFindOpcode(r, epdOpBm);
    const char* move = nullptr;
    // The move to judge is the first one found in the order pv, pm, sv, sm; an operation without
    // an operand passes the search on to the next.
    for (int opcode : {static_cast<int>(epdOpPv), static_cast<int>(epdOpPm), static_cast<int>(epdOpSv),
                       static_cast<int>(epdOpSm)}) {
      if (EPDFindOpcode(r, opcode)) {
        move = EPDFirstOperandText(r, opcode);
        if (move) break;
      }
    }
    // A record with nothing to judge is passed over without touching the counts or the valid
    // flags.
    if ((!am && !bm) || !move) return true;
    // The move must not be among the "am" moves and must be among the "bm" moves; a missing
    // operation sets no condition. With only "am Qxb7", the move Nf3 counts as solved.
    const bool solved = (!am || !EPDFindOperand(am, move)) && (!bm || EPDFindOperand(bm, move));
    // Ties each opcode to its fields in `totals` by reference, so the loops below write straight
    // into the caller's totals.
    struct Sum {
      int opcode;
      bool& valid;
      int64_t &total, &solved, &unsolved;
      int64_t value = 0;
    } sums[] = {{epdOpAcd, totals.acdValid, totals.acdTotal, totals.acdSolved, totals.acdUnsolved},
                {epdOpAcn, totals.acnValid, totals.acnTotal, totals.acnSolved, totals.acnUnsolved},
                {epdOpAcs, totals.acsValid, totals.acsTotal, totals.acsSolved, totals.acsUnsolved}};
    // One missing count switches its flag off for the rest of the file. The sums gathered until
    // then stay in the totals, so a reader must look at the flag first.
    for (Sum& s : sums)
      if (!countOperand(r, s.opcode, s.value)) s.valid = false;
    ++totals.records;
    for (Sum& s : sums) {
      if (!s.valid) continue;
      // A total past the range is no count either; the parts of a total
      // that holds hold as well.
      if (s.value > INT64_MAX - s.total) {
        s.valid = false;
        continue;
      }
      s.total += s.value;
      (solved ? s.solved : s.unsolved) += s.value;
    }
    // Keeps solved + unsolved equal to records.
    ++(solved ? totals.solved : totals.unsolved);
    return true;
  });
  std::fclose(in);
  return result;
}

void EPDReportScore(const EPDScoreTotals& t) {
  EPDGlueMessage("total: %" PRId64 "\n", t.records);
  // Also keeps the percentages below from dividing by zero.
  if (t.records == 0) return;
  struct Group {
    const char* name;
    int64_t count, acd, acn, acs;
  };
  // The sums of one group of records, each line while its figures hold.
  auto sums = [&](const Group& g) {
    // As a double, so that a mean keeps its fraction: 7 over 2 records prints as 3.50.
    const double n = static_cast<double>(g.count);
    if (t.acdValid) EPDGlueMessage("%s acd: %" PRId64 "   mean %s acd: %.2f\n", g.name, g.acd, g.name, g.acd / n);
    if (t.acnValid) EPDGlueMessage("%s acn: %" PRId64 "   mean %s acn: %.2f\n", g.name, g.acn, g.name, g.acn / n);
    if (t.acsValid) EPDGlueMessage("%s acs: %" PRId64 "   mean %s acs: %.2f\n", g.name, g.acs, g.name, g.acs / n);
    // The seconds can add up to 0 for short runs, which would leave nothing to divide by.
    if (t.acnValid && t.acsValid && g.acs > 0)
      EPDGlueMessage("%s mean node frequency: %.2f Hz\n", g.name, static_cast<double>(g.acn) / g.acs);
  };
  sums({"total", t.records, t.acdTotal, t.acnTotal, t.acsTotal});
  for (const Group& g : {Group{"solve", t.solved, t.acdSolved, t.acnSolved, t.acsSolved},
                         Group{"unsol", t.unsolved, t.acdUnsolved, t.acnUnsolved, t.acsUnsolved}}) {
    // With 2 of 3 records solved this prints "solve: 2   solve percent: 66.67".
    EPDGlueMessage("%s: %" PRId64 "   %s percent: %.2f\n", g.name, g.count, g.name,
                   100.0 * static_cast<double>(g.count) / static_cast<double>(t.records));
    // An empty group has no mean, so it gets only the line above.
    if (g.count > 0) sums(g);
  }
}

int64_t EPDEnumerate(int depth) {
  // The position itself is the one leaf, so depth 1 counts the legal moves: 20 from the initial
  // position.
  if (depth <= 0) return 1;
  EPDGeneratePL();
  const int count = EPDMoveCount();
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    EPDMove* move = EPDMoveSlot(i);
    EPDExecute(move);
    // EPDExecute sets the illegal flag, so it can only be tested once the move is made, and the
    // move is retracted either way. A side without legal moves adds 0 when depth remains.
    if (!(move->flags & epdFlagIllegal)) total += EPDEnumerate(depth - 1);
    EPDRetractMove(move);
  }
  return total;
}

int EPDFileEnumerate(int depth, const char* inputName, const char* outputName, int64_t& total) {
  total = 0;
  // Refused before the output is opened, so an existing file is not emptied.
  if (depth < 0) return 0;
  return EPDCopyRecords(inputName, outputName, [&](EPDRecord* r, std::FILE* out) {
    if (!EPDLoadPosition(r) || !EPDPositionValid()) return false;
    // Clocked in whole seconds, so a quick count is written with an "acs" of 0.
    const std::time_t start = std::time(nullptr);
    const int64_t leaves = EPDEnumerate(depth);
    const std::time_t end = std::time(nullptr);
    total += leaves;
    EPDAddNumericOperation(r, epdOpAcd, depth);
    EPDAddNumericOperation(r, epdOpAcn, leaves);
    EPDAddNumericOperation(r, epdOpAcs, static_cast<int64_t>(end - start));
    // Sorted after the three counts are added, so they take their place among the others.
    EPDSortOperations(r);
    for (int opcode : {static_cast<int>(epdOpAm), static_cast<int>(epdOpBm)})
      if (EPDOperation* op = EPDFindOpcode(r, opcode)) EPDSortOperands(op);
    return EPDWriteRecord(out, r);
  });
}

int EPDFileLocateCooks(const char* resultName) {
  std::FILE* in = EPDOpenInput(resultName, true);
  if (!in) return 0;
  int64_t number = 0;
  const int result = EPDForEachRecord(in, [&](EPDRecord* r) {
    // Counts every record from 1, not only those with a cook.
    ++number;
    const char* ce = EPDFirstOperandText(r, epdOpCe);
    const char* pv = EPDFirstOperandText(r, epdOpPv);
    const EPDOperation* bm = EPDFindOpcode(r, epdOpBm);
    // A "ce" of 30720 or more is taken as a mate score; text that is no number reads as 0 and
    // drops out. Without a "pv" or a "bm" there is nothing to compare.
    if (ce && std::strtol(ce, nullptr, 10) >= 30720 && pv && bm && !EPDFindOperand(bm, pv))
      EPDGlueMessage("PFLC: record %" PRId64 ":   cook: %s", number, pv);
    return true;
  });
  std::fclose(in);
  return result;
}
