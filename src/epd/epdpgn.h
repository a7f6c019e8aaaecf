// PGN game records of the kit: the Seven Tag Roster, a result and the
// moves played, each stored with the kit position it was played in; and
// the PGN text written from them.  Every game made by EPDNewGame sits in
// the kit's game list, which owns it.
#pragma once

#include <cstdint>

#include "epd/epdboard.h"
#include "epd/epdrecord.h"

constexpr int epdTagCount = 7;
extern const char* const epdTagNames[epdTagCount];

// Result codes (indices into epdResultNames).
enum EPDResultCode : int16_t { epdWhiteWins = 0, epdBlackWins, epdDrawn, epdUnknownResult };
extern const char* const epdResultNames[4];

struct EPDPlayedMove {
  EPDMove move;
  int16_t side;
  int16_t castling;
  int16_t enPassant;
  int16_t halfmoveClock;
  int16_t fullmoveNumber;
  int16_t whiteKing;
  int16_t blackKing;
  uint8_t board[32];  // packed as in a record
  EPDPlayedMove* previous;
  EPDPlayedMove* next;
};

struct EPDGameRecord {
  char* tags[epdTagCount];  // Event, Site, Date, Round, White, Black, Result
  int16_t result;
  EPDPlayedMove* firstPlayed;
  EPDPlayedMove* lastPlayed;
  EPDGameRecord* previous;
  EPDGameRecord* next;
};

// The game list, held in EPDKit.games (epdkit.h).
struct EPDGameList {
  EPDGameRecord* first = nullptr;
  EPDGameRecord* last = nullptr;
};

EPDGameRecord* EPDNewGame();
// Unlinks the game from the game list and releases it; null is ignored.
void EPDFreeGame(EPDGameRecord* game);
// Releases a game that is no longer in the list.
void EPDReleaseGame(EPDGameRecord* game);
// Releases every game of the list.
void EPDReleaseAllGames();
// The first and last game of the list.
EPDGameRecord* EPDFirstGame();
EPDGameRecord* EPDLastGame();

// Appends the move with the current kit position; append before executing.
void EPDGameAppendPlayed(EPDGameRecord* game, const EPDMove* move);
int16_t EPDGameResult(const EPDGameRecord* game);
void EPDGameSetResult(EPDGameRecord* game, int16_t result);

int16_t EPDTagIndex(const char* name);
const char* EPDTagName(int index);
const char* EPDGameTagValue(const EPDGameRecord* game, int index);
void EPDGameSetTagValue(EPDGameRecord* game, int index, const char* text);
// Tags from the record's "ptp" operation (pairs of name and value).
void EPDGameSetTags(EPDGameRecord* game, const EPDRecord* record);

// New kit strings, owned by the caller.
// One tag pair line, "[Name "value"]": a quote or backslash of the value
// is written with a backslash before it, as PGN strings require.
char* EPDTagPairText(const char* name, const char* value);
char* EPDGameMovetext(const EPDGameRecord* game);
char* EPDSevenTagRosterText(const EPDGameRecord* game);
char* EPDGamePGNText(const EPDGameRecord* game);
