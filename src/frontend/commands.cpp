// The command interpreter: one ordered table for every dialect.  The first
// row that matches a line decides; while the engine thinks or ponders,
// rows that would change what the search reads answer their busy result
// instead of running.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "epd/epdglue.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/texts.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"
#include "tablebases/egtb_probe.h"

namespace {

// What a handler receives. cl refers to a local of executeCommandLine and line to its caller's
// buffer, so neither may be kept after the handler returns.
struct Cmd {
  SearchContext* ctx;
  char* line;
  const CommandLine& cl;
};

enum Match { kWhole, kPrefix, kLiteral };
enum Dialects { kAllDialects, kUciOnly, kNotUci };
// Marks a row that skips the busy test. It shares the busyResult field with the result codes, so
// it must differ from each code a row can give there.
constexpr int kRunsWhenBusy = -1;
// Editions that have a row.
constexpr unsigned kE7 = 1, kE6 = 2, kE4 = 4, kEvery = kE7 | kE6 | kE4;

// One row of the table. n counts only for kPrefix rows, editions is a set of the bits above, and
// busyResult is what the caller gets, with run not called, when the engine is busy.
struct CommandRow {
  const char* word;
  Match match;
  int n;  // prefix length
  Dialects dialects;
  int busyResult;
  unsigned editions;
  int (*run)(Cmd&);
};

// A missing argument reads as 0, just like a typed 0; handlers that must tell the two apart ask
// hasArgument first.
int integerAt(const Cmd& c, int n) { return parseInteger(prefixArgument(c.cl, n)); }
bool hasArgument(const Cmd& c, int n) { return *prefixArgument(c.cl, n) != 0; }
// With neither "/" nor "=" on the line, wordValue takes the next word from the input: "hash=20"
// carries its number, a bare "hash" consumes one more word. Call it once per command, or the
// second call reads a different word.
int wordInteger(const Cmd& c) { return parseInteger(wordValue(c.cl).c_str()); }

// Two integers at the start of a text ("draw", "resign"); false when
// either is missing.
bool twoIntegers(const char* text, int& a, int& b, int lo, int hi) {
  const char* second;
  // Both numbers are checked before either is stored, so an incomplete pair leaves a and b
  // untouched. For "3 40", second points at " 40" and the results are 3 and 40, each held within
  // [lo, hi].
  if (!splitTwoIntegers(text, second)) return false;
  a = parseInteger(text, lo, hi);
  b = parseInteger(second, lo, hi);
  return true;
}

// Gives the running edition as one bit, so that rowMatches can test it against a row's set with a
// single "&".
unsigned currentEdition() {
  switch (edition) {
    case Edition::Tolvane6: return kE6;
    case Edition::Tolvane4: return kE4;
    default: return kE7;
  }
}

// Cache memory of the tablebases, owned here and handed to the layer.  It
// stays outside Settings, which holds values that are reset and copied
// whole, while the tablebase layer reads this block until it is replaced.
void* tablebaseCache = nullptr;

// Brings the cache block in line with settings.tablebaseCacheBytes. The old block is freed before
// the new one is handed over, so no probe may run until setTablebaseCache has returned.
void replaceTablebaseCache() {
  std::free(tablebaseCache);
  tablebaseCache = nullptr;
  if (settings.tablebaseCacheBytes > 0) {
    tablebaseCache = std::malloc(static_cast<size_t>(settings.tablebaseCacheBytes));
    // A size that cannot be had falls back to 1 MB (1048576 bytes). If that fails too, the size
    // becomes 0, so that the setting agrees with the null block handed over below.
    if (!tablebaseCache) {
      settings.tablebaseCacheBytes = 1048576;
      tablebaseCache = std::malloc(static_cast<size_t>(settings.tablebaseCacheBytes));
    }
    if (!tablebaseCache) settings.tablebaseCacheBytes = 0;
  }
  setTablebaseCache(tablebaseCache, settings.tablebaseCacheBytes);
}

}  // namespace

// Looks for tables under the current path, then sizes the cache to suit. Path and cache size must
// be in settings before the call.
void setUpTablebases() {
  settings.tablebaseMaxMen = initTablebases(settings.tablebasePath);
  if (settings.tablebaseMaxMen == 0) {
    // Without tables the size is set aside, not lost: 8 MB moves to the "before" field and comes
    // back when a later path has tables. The test for > 0 keeps a second path without tables from
    // overwriting the remembered 8 MB with 0.
    if (settings.tablebaseCacheBytes > 0) settings.tablebaseCacheBytesBeforeNoTables = settings.tablebaseCacheBytes;
    settings.tablebaseCacheBytes = 0;
    return;
  }
  // A size of 0 here means either a size set aside earlier, which returns, or a cache turned off,
  // for which the remembered value is 0 as well and the cache stays off.
  if (settings.tablebaseCacheBytes == 0) settings.tablebaseCacheBytes = settings.tablebaseCacheBytesBeforeNoTables;
  settings.tablebaseCacheBytesBeforeNoTables = 0;
  replaceTablebaseCache();
}

namespace {

// Serves "white" and "black". The ponder state and the stored line are dropped before the move is
// handed over, and stay dropped when handMoveTo fails; the start side and force mode change only
// when it succeeds. Both ways count as handled.
int sideCommand(int side) {
  game.ponderFinished = 0;
  game.ponderMove = 0;
  game.gamePv.depth = game.gamePv.length = 0;
  if (!handMoveTo(&mainContext(), side)) {
    keepsTheMoveMessage(side == kWhite ? "white" : "black");
    return kHandled;
  }
  boardState.startSideToMove = side;
  game.forceMode = 0;
  return kHandled;
}

constexpr int kMaxPawnHashExponent = 20;

// Resizes the main hash to 2^n entries. n = 0, which is also what a missing or unreadable number
// gives, keeps the tables and only resets the age. Other values are pulled into the allowed range,
// not rejected.
int rebuildHash(int n) {
  hashTables.hashAge = 0;
  if (n == 0) return kHandled;
  if (n < kMinHashExponent) n = kMinHashExponent;
  if (n > kMaxHashExponent) n = kMaxHashExponent;
  // In UCI the range of the Hash option holds however the size is given.
  const int uciLimit = hashExponentForMegabytes(uciHashLimitMegabytes());
  if (game.uciMode && n > uciLimit) {
    char text[112];
    std::snprintf(text, sizeof text, "hash: 2^%d entries exceed the Hash option's %d MB; 2^%d taken", n,
                  uciHashLimitMegabytes(), uciLimit);
    engineMessage(text);
    n = uciLimit;
  }
  // hashSetting is written only after a successful resize, so it keeps describing the tables
  // really in use when the allocation fails.
  if (resizeHashTables(n)) {
    settings.hashSetting = n;
  } else {
    char text[96];
    std::snprintf(text, sizeof text, "cannot allocate hash tables of 2^%d entries; the old tables stay", n);
    engineMessage(text);
  }
  return kHandled;
}

// As for the main hash, 0 leaves the table alone and other values are held within 1 to 20, so a
// request for 25 gives 2^20 entries. A failed allocation is reported, but the command still counts
// as handled.
int rebuildPawnHash(int n) {
  if (n == 0) return kHandled;
  if (n < 1) n = 1;
  if (n > kMaxPawnHashExponent) n = kMaxPawnHashExponent;
  if (!resizePawnHash(n)) {
    char text[96];
    std::snprintf(text, sizeof text, "cannot allocate a pawn hash of 2^%d entries; the old table stays", n);
    engineMessage(text);
  }
  return kHandled;
}

}  // namespace

// Sets both hashes from one size by running the "hash" and "hashe" rows, so their limits, messages
// and busy test apply here too. The numbers are attached with "=", since a bare word would make
// wordValue read the input. An exponent of 20 gives "hash=20" and "hashe=17": the pawn hash
// follows the main one only up to 17.
int setHashMegabytes(int megabytes) {
  int n = hashExponentForMegabytes(megabytes);
  char text[32];
  std::snprintf(text, sizeof text, "hash=%d", n);
  runCommand(text);
  std::snprintf(text, sizeof text, "hashe=%d", n < 17 ? n : 17);
  runCommand(text);
  return kHandled;
}

namespace {

// "m": the book weight edit, "weight.txt" and the listing.
int bookWeightCommand(Cmd& c) {
  const char* a = prefixArgument(c.cl, 1);
  // The shortest complete edit has five characters, two squares and a letter; anything shorter is
  // dropped without a message.
  if (std::strlen(a) < 5) return kHandled;
  bool squares = a[0] >= 'a' && a[0] <= 'h' && a[1] >= '1' && a[1] <= '8' && a[2] >= 'a' && a[2] <= 'h' &&
                 a[3] >= '1' && a[3] <= '8';
  if (!squares || a[4] < 'p' || a[4] > 'y') {
    engineMessage("m: expects from-square, to-square and a weight letter p to y (e2e4t)");
    return kHandled;
  }
  // Squares count from a1 = 0 along the ranks, and the letter counts from p = 0 up to y = 9.
  // "e2e4t" gives from 1 * 8 + 4 = 12, to 3 * 8 + 4 = 28 and weight 4. The checks above keep the
  // subtractions from going negative.
  book.bookEditRecord.from = static_cast<uint8_t>((a[1] - '1') * 8 + (a[0] - 'a'));
  book.bookEditRecord.to = static_cast<uint8_t>((a[3] - '1') * 8 + (a[2] - 'a'));
  book.bookEditRecord.weight = static_cast<uint8_t>(a[4] - 'p');
  // setBookMoveWeight takes no arguments, so the record must be complete before this call.
  const WeightEdit edit = setBookMoveWeight();
  if (edit == WeightEdit::NotFound && book.bookReadOnly) engineMessage("the book file cannot be written");
  showBookMoves();
  appendSideFile("weight.txt", edit == WeightEdit::Written ? gameMovesText() + a + "\n" : std::string());
  return kHandled;
}

int newGameCommand(Cmd&) {
  startNewGame();
  return kRestarted;
}

// The hint is the reply expected in the position after the engine's move:
// it holds there, and while the engine ponders on it.  Any other position
// (a new game, a set-up board, a move taken back or played) leaves it
// without a position of its own.  Analysis, which searches with the
// pondering flag set, gives none: its position is its own, and its line
// is shown as it searches.
bool hintHoldsHere() {
  // This test has to come first: analysis also sets the pondering flag, and the next line would
  // then let a hint through.
  if (game.analyzing) return false;
  if (game.pondering) return true;
  return boardState.positionSnapshot.hashKey == game.hintPositionKey && boardState.sideToMove == game.hintSide;
}

// Order matters, because the search goes from the top. Whole words accept abbreviations, so "ha"
// runs "hash" and not "hard" further down. A prefix row takes whatever starts with its first n
// characters, so longer words must stand above their beginnings: "position startpos" above
// "position", "ponderhit" above "ponder", "stoj" and "stop" above "st", "movestogo" and "movetime"
// above "m". Check a new row against those above and below it.
const CommandRow commandTable[] = {
    {"debugext", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd&) { return int(kHandled); }},
    // The printer device does not exist here: only its state is kept.
    {"auto", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd&) {
       game.printerOn = !game.printerOn;
       return int(kHandled);
     }},
    {"DR", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd&) {
       game.printerOn = !game.printerOn;
       return int(kHandled);
     }},
    {"black", kWhole, 0, kAllDialects, kRefused, kEvery, [](Cmd&) { return sideCommand(kBlack); }},
    {"contempt", kPrefix, 8, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       // The number is held within -50 to 50 before scaling: 0 gives -31, 20 gives 169, and 80
       // counts as 50 and gives 469. Without an argument the score stays as it was.
       if (hasArgument(c, 8)) settings.drawScore = parseInteger(prefixArgument(c.cl, 8), kMinContempt, kMaxContempt) * 10 - 31;
       return int(kHandled);
     }},
    {"learning", kPrefix, 8, kAllDialects, kRunsWhenBusy, kE7 | kE6,
     [](Cmd& c) {
       if (hasArgument(c, 8)) game.learningEnabled = integerAt(c, 8);
       return int(kHandled);
     }},
    {"bookpath", kPrefix, 8, kAllDialects, kRunsWhenBusy, kE7 | kE6,
     [](Cmd& c) {
       // There is no test for a missing argument: a bare "bookpath" stores an empty path. The path
       // must be stored before openBookFiles, which is called without one.
       copyBounded(settings.bookPath, kBookPathSize, prefixArgument(c.cl, 8));
       if (edition == Edition::Tolvane6 && game.logEnabled) logLine("BookPath (%s)\n", settings.bookPath);
       openBookFiles();
       return int(kHandled);
     }},
    {"draw", kPrefix, 4, kAllDialects, kRunsWhenBusy, kE7 | kE6,
     [](Cmd& c) {
       int count, minMove;
       // Both numbers go through locals, so a line with only one of them changes neither setting.
       if (twoIntegers(prefixArgument(c.cl, 4), count, minMove, 0, kMaxMoveCountSetting)) {
         settings.drawOfferCount = count;
         settings.drawOfferMinMove = minMove;
       }
       return int(kHandled);
     }},
    // The oldest build's "draw" is the WinBoard draw offer: it accepts when
    // its last score says the game is no better than drawn for it.
    {"draw", kWhole, 0, kAllDialects, kRunsWhenBusy, kE4,
     [](Cmd&) {
       if (!game.gameOver && game.lastMoveScore <= evaluationState.drawOfferWindow) {
         frontPrintf("draw\n");
         frontPrintf("1/2-1/2 {Draw agreed}\n");
         // Ending the game here also keeps a repeated "draw" from being answered twice.
         game.gameOver = 1;
       }
       return int(kHandled);
     }},
    {"resign", kPrefix, 6, kAllDialects, kRunsWhenBusy, kE7 | kE6,
     [](Cmd& c) {
       int threshold, count;
       if (twoIntegers(prefixArgument(c.cl, 6), threshold, count, 0, kMaxMoveCountSetting)) {
         settings.resignThreshold = threshold;
         settings.resignCount = count;
       }
       return int(kHandled);
     }},
    {"tbcache", kPrefix, 7, kAllDialects, kRefused, kE7 | kE6,
     [](Cmd& c) {
       if (!hasArgument(c, 7)) return int(kHandled);
       // The cast to 64 bits comes before the multiplication: from 2048 MB on, the byte count no
       // longer fits an int. "tbcache 8" gives 8388608.
       settings.tablebaseCacheBytes = static_cast<int64_t>(integerAt(c, 7)) * 1048576;
       settings.tablebaseCacheBytesBeforeNoTables = 0;  // the size given now holds, 0 included
       if (edition == Edition::Tolvane6 && game.logEnabled) logLine("TBCACHE (%d)\n", integerAt(c, 7));
       // Runs after the remembered size is cleared, because without tables it stores the new size
       // there.
       setUpTablebases();
       return int(kHandled);
     }},
    {"tbdir", kPrefix, 5, kAllDialects, kRefused, kE7 | kE6,
     [](Cmd& c) {
       // The new path goes into settings first, since setUpTablebases reads it from there. A bare
       // "tbdir" sets an empty path.
       copyBounded(settings.tablebasePath, kTablebasePathSize, prefixArgument(c.cl, 5));
       if (edition == Edition::Tolvane6 && game.logEnabled) logLine("TBDIR (%s)\n", settings.tablebasePath);
       setUpTablebases();
       return int(kHandled);
     }},
    {"hashmem", kPrefix, 7, kAllDialects, kRefused, kE7 | kE6,
     [](Cmd& c) { return hasArgument(c, 7) ? setHashMegabytes(integerAt(c, 7)) : int(kHandled); }},
    {"bail", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       evaluationState.lazyMarginBase = parseInteger(wordValue(c.cl).c_str(), -1000000, 1000000);
       return int(kHandled);
     }},
    {"fastgame", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd&) { return int(kHandled); }},
    {"tbc", kWhole, 0, kAllDialects, kRefused, kEvery,
     [](Cmd& c) {
       settings.tablebaseCacheBytes = static_cast<int64_t>(wordInteger(c)) * 1048576;
       // Recorded before the cache is replaced, so this copy keeps the size asked for even when
       // the allocation falls back to a smaller one.
       settings.oldestSettings.tablebaseCache = settings.tablebaseCacheBytes;
       replaceTablebaseCache();
       return int(kHandled);
     }},
    {"end", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd&) -> int { quitEngine(); }},
    {"quit", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd&) -> int { quitEngine(); }},
    {"exit", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd&) -> int {
       // The oldest build saves and quits on "exit" as on "quit".
       if (edition == Edition::Tolvane4) quitEngine();
       return game.analyzing ? kNotACommand : kHandled;
     }},
    {"force", kWhole, 0, kNotUci, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       // Under a WinBoard interface or in ICS mode only the flag is set, which is allowed during a
       // search. The console form is refused while busy, and tests that itself because the row is
       // marked to run at any time.
       if (game.xboardMode || settings.icsMode) {
         game.forceMode = 1;
         return int(kRestarted);
       }
       if (engineBusy()) return int(kRefused);
       return consoleForce(c.ctx, c.cl);
     }},
    {"edit", kWhole, 0, kAllDialects, kRefused, kEvery, [](Cmd& c) { return editPosition(c.ctx); }},
    {"his", kWhole, 0, kAllDialects, kRunsWhenBusy, kE7, [](Cmd&) { return int(kHandled); }},
    {"history", kWhole, 0, kAllDialects, kRunsWhenBusy, kE6 | kE4, [](Cmd&) { return int(kHandled); }},
    // The listing reads the game position, which a running search has
    // changed: refused while busy.
    {"bk", kWhole, 0, kAllDialects, kRefused, kEvery,
     [](Cmd&) {
       if (!game.uciMode) {
         frontPrintf(" ");
         showBookMoves();
         frontPrintf("\n");
       }
       return int(kHandled);
     }},
    {"hash", kWhole, 0, kAllDialects, kRefused, kEvery, [](Cmd& c) { return rebuildHash(wordInteger(c)); }},
    {"hashe", kWhole, 0, kAllDialects, kRefused, kEvery, [](Cmd& c) { return rebuildPawnHash(wordInteger(c)); }},
    {"ics", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd&) {
       settings.icsMode = 1;
       // ICS mode clears the resign threshold; a "resign" command given afterwards sets it again,
       // so the order of the two commands matters.
       settings.resignThreshold = 0;
       return int(kHandled);
     }},
    {"xvorn", kWhole, 0, kAllDialects, kRunsWhenBusy, kE7 | kE6,
     [](Cmd&) {
       game.uciMode = 0;
       return int(kHandled);
     }},
    {"uci", kWhole, 0, kAllDialects, kRunsWhenBusy, kE7 | kE6, [](Cmd&) { return uciIdentify(); }},
    {"debug", kPrefix, 5, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd&) { return int(kHandled); }},
    {"isready", kPrefix, 7, kUciOnly, kRunsWhenBusy, kE7 | kE6,
     [](Cmd&) {
       // UCI expects this answer even during a search, which is why the row must keep
       // kRunsWhenBusy.
       frontPrintf("readyok\n");
       if (edition == Edition::Tolvane6 && game.logEnabled) logLine("TO GUI:[readyok]\n");
       return int(kHandled);
     }},
    // "position" must not change the board under a running search.
    {"position startpos", kPrefix, 17, kUciOnly, kRefused, kE7 | kE6,
     [](Cmd& c) { return uciPosition(c.ctx, c.cl, true); }},
    {"position", kPrefix, 8, kUciOnly, kRefused, kE7 | kE6, [](Cmd& c) { return uciPosition(c.ctx, c.cl, false); }},
    {"ponderhit", kPrefix, 9, kUciOnly, kRunsWhenBusy, kE7 | kE6,
     [](Cmd&) {
       // Without a ponder search there is nothing to hit (the GUI's ponder
       // hit may cross the engine's move): ignored.
       if (!game.pondering) return int(kHandled);
       // The hit is recorded before endSearchIfSettled is called, so the decision whether to end
       // the search can already take it into account.
       game.ponderHit = 1;
       endSearchIfSettled();
       return int(kNotACommand);
     }},
    {"ponder", kPrefix, 6, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"wtime", kPrefix, 5, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"btime", kPrefix, 5, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"winc", kPrefix, 4, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"binc", kPrefix, 4, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"movestogo", kPrefix, 9, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"depth", kPrefix, 5, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"movetime", kPrefix, 8, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"stop", kPrefix, 4, kUciOnly, kRunsWhenBusy, kE7 | kE6,
     [](Cmd&) {
       if (!engineBusy()) return int(kHandled);  // nothing to stop
       // Both flags are cleared before the stop is requested, so a search that ends on the request
       // finds them already off.
       game.ponderAllowed = 0;
       game.ponderHit = 0;
       requestStop(StopRequest::kStop);
       return int(kNotACommand);
     }},
    {"infinite", kPrefix, 4, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciGoParameter(c.line); }},
    {"setoption", kLiteral, 0, kUciOnly, kRunsWhenBusy, kE7 | kE6, [](Cmd& c) { return uciSetOption(c.cl); }},
    // A "go" during a search waits for the next turn.
    {"go", kPrefix, 2, kUciOnly, kRefused, kE7 | kE6, [](Cmd& c) { return uciGo(c.line); }},
    // UCI's own word for a new game, which must fold learning in and
    // forget the finished game's keys as "new" does.
    {"ucinewgame", kWhole, 0, kUciOnly, kRestarted, kE7 | kE6, newGameCommand},
    {"new", kWhole, 0, kAllDialects, kRestarted, kEvery, newGameCommand},
    {"AN", kWhole, 0, kAllDialects, kRestarted, kEvery, newGameCommand},
    {"stoj", kWhole, 0, kAllDialects, kRunsWhenBusy, kE7,
     [](Cmd& c) {
       settings.pvOutputNodes = wordInteger(c);
       return int(kHandled);
     }},
    {"result", kPrefix, 6, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd&) { return int(kHandled); }},
    {"otim", kPrefix, 4, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       // WinBoard sends hundredths of a second and the game keeps whole seconds: "otim 30050"
       // gives 300, the rest being dropped.
       if (hasArgument(c, 4)) game.opponentTime = integerAt(c, 4) / 100;
       return int(kHandled);
     }},
    {"hint", kPrefix, 4, kAllDialects, kRunsWhenBusy, kE7 | kE6,
     [](Cmd&) {
       if (!game.uciMode && game.hintText[0] && hintHoldsHere()) frontPrintf("Hint: %s\n", game.hintText);
       return int(kHandled);
     }},
    {"hard", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd&) {
       game.ponderAllowed = 1;
       return int(kHandled);
     }},
    {"easy", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd&) {
       game.ponderAllowed = 0;
       return int(kHandled);
     }},
    {"random", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd&) { return int(game.xboardMode ? kHandled : kNotACommand); }},
    {"go", kWhole, 0, kNotUci, kRunsWhenBusy, kEvery, [](Cmd&) { return int(kNotACommand); }},
    {"threads", kPrefix, 7, kAllDialects, kRestarted, kE7,
     [](Cmd& c) {
       if (!hasArgument(c, 7)) return int(kHandled);
       int n = integerAt(c, 7);
       // One or two threads are possible: 0 or a negative number becomes 1, and 8 becomes 2.
       settings.threadCount = n < 1 ? 1 : n > 2 ? 2 : n;
       return int(kHandled);
     }},
    {"sep", kPrefix, 3, kAllDialects, kRestarted, kE7,
     [](Cmd& c) {
       if (hasArgument(c, 3)) settings.minSplitDepth = integerAt(c, 3);
       return int(kHandled);
     }},
    {"gotom", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       logLine("GM-0...\n");
       // The busy test stands here and not in the row, so the log line above is written even for a
       // refused command. It also comes before wordInteger, so a refused "gotom" takes no word
       // from the input.
       if (engineBusy()) return int(kRefused);
       return replayToMove(wordInteger(c));
     }},
    // "setboard FEN": a new game from the position on the line.
    {"setboard", kPrefix, 8, kAllDialects, kRefused, kE7 | kE6,
     [](Cmd& c) { return setBoardFromFen(c.ctx, prefixArgument(c.cl, 8)); }},
    {"setboard", kWhole, 0, kAllDialects, kRefused, kE4,
     [](Cmd& c) {
       // The oldest build reads the position as the next line.
       char fen[kInputLineSize];
       // Any result but 1 leaves the board alone, and the command still counts as handled.
       if (readInputLine(true, fen) != 1) return int(kHandled);
       // Keeps at most 79 characters of the line, so the buffer must hold at least 80.
       fen[79] = 0;
       return setBoardFromFen(c.ctx, fen);
     }},
    // Analysis is a search of its own: it waits for the running one.
    {"analyze", kWhole, 0, kAllDialects, kRefused, kE7 | kE6, [](Cmd& c) { return analyzePosition(c.ctx); }},
    // The dump evaluates the game position at ply 1: refused while busy.
    {"score", kWhole, 0, kNotUci, kRefused, kEvery,
     [](Cmd& c) {
       writeScoreDump(c.ctx, kWhite);
       return int(kHandled);
     }},
    {"xscore", kWhole, 0, kNotUci, kRefused, kEvery,
     [](Cmd& c) {
       writeScoreDump(c.ctx, kBlack);
       return int(kHandled);
     }},
    // The weight edit and its listing make moves on the game board.
    {"m", kPrefix, 1, kAllDialects, kRefused, kE7 | kE6, bookWeightCommand},
    {"line", kPrefix, 4, kAllDialects, kRunsWhenBusy, kE7 | kE6,
     [](Cmd&) {
       appendSideFile("newlines.txt", gameMovesText() + "\n");
       return int(kHandled);
     }},
    {"sd", kPrefix, 2, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       if (hasArgument(c, 2)) {
         // A depth limit and a fixed time per move exclude each other: "sd" clears the time and
         // "st" clears the depth, so the later command wins. keepSearchLimits comes last, when
         // both values are final.
         game.depthLimit = integerAt(c, 2);
         setFixedMoveTime(0);
         keepSearchLimits();
       }
       return int(kHandled);
     }},
    {"st", kPrefix, 2, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       // "st 5" becomes 5000 milliseconds. The product is taken in 64 bits, because the largest
       // number accepted, 1000000000 seconds, would overflow an int once multiplied by 1000.
       if (hasArgument(c, 2)) {
         // Seconds; 0 is none.
         setFixedMoveTime(int64_t(parseInteger(prefixArgument(c.cl, 2), 0, kNumberLimit)) * 1000);
         game.depthLimit = 0;
         keepSearchLimits();
       }
       return int(kHandled);
     }},
    {"time", kPrefix, 4, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd& c) { return timeCommand(c.cl); }},
    {"level", kPrefix, 5, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) { return winboardLevel(prefixArgument(c.cl, 4)); }},
    {"back", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd& c) { return takeBack(c.ctx, 1, "back"); }},
    {"undo", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd& c) { return takeBack(c.ctx, 1, "undo"); }},
    // WinBoard's retraction of a whole move: the last two half-moves.
    {"remove", kWhole, 0, kNotUci, kRunsWhenBusy, kEvery, [](Cmd& c) { return takeBack(c.ctx, 2, "remove"); }},
    {"forw", kWhole, 0, kAllDialects, kRefused, kEvery, [](Cmd& c) { return stepForward(c.ctx); }},
    {"whisper", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery,
     [](Cmd& c) {
       settings.whisperLevel = wordInteger(c);
       return int(kHandled);
     }},
    {"white", kWhole, 0, kAllDialects, kRefused, kEvery, [](Cmd&) { return sideCommand(kWhite); }},
    {"xboard", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd&) { return winboardSwitch(); }},
    {"protover", kPrefix, 8, kNotUci, kRunsWhenBusy, kEvery, [](Cmd&) { return winboardFeatures(); }},
    // The interface's answers to the features.
    {"accepted", kPrefix, 8, kNotUci, kRunsWhenBusy, kEvery, [](Cmd&) { return int(kHandled); }},
    {"rejected", kPrefix, 8, kNotUci, kRunsWhenBusy, kEvery, [](Cmd&) { return int(kHandled); }},
    {"winboard", kWhole, 0, kAllDialects, kRunsWhenBusy, kEvery, [](Cmd&) { return winboardSwitch(); }},
    {"listgame", kWhole, 0, kNotUci, kRunsWhenBusy, kEvery,
     [](Cmd&) {
       writeGameListing();
       return int(kHandled);
     }},
    // Words of the older builds.
    {"nulldepth", kWhole, 0, kAllDialects, kRunsWhenBusy, kE6 | kE4,
     [](Cmd& c) {
       int n = wordInteger(c);
       // Values outside 0 to 4 are ignored rather than pulled into range: 5 leaves the old depth
       // in place.
       if (n >= 0 && n <= 4) settings.nullDepth = n;
       return int(kHandled);
     }},
    {"noise", kWhole, 0, kAllDialects, kRunsWhenBusy, kE6 | kE4,
     [](Cmd& c) {
       // The same setting as "stoj", under the word used by the other two editions.
       settings.pvOutputNodes = wordInteger(c);
       return int(kHandled);
     }},
    {"post", kWhole, 0, kAllDialects, kRunsWhenBusy, kE6 | kE4,
     [](Cmd&) {
       game.nodebugMode = 0;
       return int(kHandled);
     }},
    {"nopost", kWhole, 0, kAllDialects, kRunsWhenBusy, kE6 | kE4,
     [](Cmd&) {
       game.nodebugMode = 1;
       return int(kHandled);
     }},
    {"search", kWhole, 0, kAllDialects, kRunsWhenBusy, kE6 | kE4, [](Cmd&) { return int(kHandled); }},
    {"hashing", kWhole, 0, kAllDialects, kRunsWhenBusy, kE4, [](Cmd&) { return int(kHandled); }},
};

// Edition and dialect are tested before the word, so two rows may share a word and differ in
// handler or busy result, as "draw", "setboard" and "go" do. Whole and prefix tests use the cut
// copy, the literal test the uncut line.
bool rowMatches(const CommandRow& row, const CommandLine& cl, bool uci) {
  if (!(row.editions & currentEdition())) return false;
  if (row.dialects == kUciOnly && !uci) return false;
  if (row.dialects == kNotUci && uci) return false;
  switch (row.match) {
    case kWhole: return matchCommandWord(row.word, cl.copy) == 1;
    case kPrefix: return matchPrefix(cl, row.word, row.n);
    case kLiteral: return matchLiteral(cl, row.word);
  }
  return false;
}

}  // namespace

// Runs one line and returns the result code of the row that took it. EPD commands are tried before
// the table, except in UCI mode and for the word "uci" itself, which must reach its row.
// kNotACommand can mean that no row matched, but some handlers return it too.
int executeCommandLine(SearchContext* ctx, char* line) {
  // Read once, so a handler that switches the mode, such as "xvorn", does not change how the rest
  // of this call treats its line.
  const bool uci = game.uciMode.load(std::memory_order_relaxed);
  // The EPD command set comes first, outside UCI.
  if (!uci && std::strcmp(line, "uci") != 0 && EPDGlueIsCommand(line)) {
    if (engineBusy()) return kRefused;
    std::string joined = line;
    // The line holds only the first word, so the loop starts at 1: a command of three words reads
    // two more from the input and joins them with single blanks.
    int n = EPDGlueWordCount(line);
    for (int i = 1; i < n; ++i) {
      char word[256];
      readInputWord(word, sizeof word);
      joined += ' ';
      joined += word;
    }
    // The joined command is held to the same limit as any command line, 8191 characters and the
    // terminator.
    if (joined.size() >= kCommandLineSize) joined.resize(kCommandLineSize - 1);
    EPDGlueDispatch(joined.c_str());
    return kHandled;
  }
  CommandLine use;  // handlers may run composed lines: one copy per call
  prepareCommandLine(use, line, uci);
  for (const CommandRow& row : commandTable) {
    if (!rowMatches(row, use, uci)) continue;
    // The busy test comes before the handler, so a refused command has changed nothing and has
    // taken no value from the input. The first matching row decides here as well: rows further
    // down are not tried.
    if (row.busyResult != kRunsWhenBusy && engineBusy()) return row.busyResult;
    Cmd c{ctx, line, use};
    const int r = row.run(c);
    // A handler can turn a line down with kRowDeclines; the search then goes on with the rows
    // below, which see the same cut copy.
    if (r != kRowDeclines) return r;
  }
  return kNotACommand;
}

// Runs a composed line on the main context as if it had been typed, busy test included. The text
// is copied because executeCommandLine wants a writable buffer; whatever exceeds the buffer is
// cut. Handlers may call this from within a running command, as "hashmem" does through
// setHashMegabytes.
int runCommand(const char* text) {
  char line[kCommandLineSize];
  copyBounded(line, sizeof line, text);
  return executeCommandLine(&mainContext(), line);
}
