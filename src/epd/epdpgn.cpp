/*
 * Keeps game records in the kit's shared list and turns them into PGN text. A new game goes in at
 * the tail with empty tags and an unknown result; each move is then appended with a snapshot of
 * the kit position, taken before the move is executed. The text joins the tag lines and the
 * movetext, whose numbering starts from the first stored position and whose last token comes from
 * the result code.
 */
#include "epd/epdpgn.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "epd/epdkit.h"
#include "epd/epdmemory.h"
#include "epd/epdsan.h"

const char* const epdTagNames[epdTagCount] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
const char* const epdResultNames[4] = {"1-0", "0-1", "1/2-1/2", "*"};

namespace {

constexpr int16_t kOtherSide[2] = {1, 0};
// Movetext lines hold at most this many characters.
constexpr size_t kMovetextLineLimit = 79;

// Places tokens on lines of at most 79 characters, single blanks between.
struct MovetextLines {
  std::string text;
  size_t lineLength = 0;
  void place(const char* token) {
    const size_t length = std::strlen(token);
    // The blank is counted even at a line start. With 75 characters on the line, a token of 3
    // still fits (75 + 1 + 3 = 79), while one of 4 starts a new line.
    if (lineLength + 1 + length <= kMovetextLineLimit) {
      if (lineLength > 0) {
        text += ' ';
        ++lineLength;
      }
    } else {
      text += '\n';
      lineLength = 0;
    }
    text += token;
    lineLength += length;
  }
};

}  // namespace

EPDGameRecord* EPDNewGame() {
  auto* game = static_cast<EPDGameRecord*>(EPDMemoryGrab(sizeof(EPDGameRecord)));
  // The block arrives uninitialised, so each tag gets its own empty string, which later changes
  // and the release can free.
  for (char*& tag : game->tags) tag = EPDStringGrab("");
  game->result = epdUnknownResult;
  game->firstPlayed = game->lastPlayed = nullptr;
  EPDLinkLast(EPDKit.games.first, EPDKit.games.last, game);
  return game;
}

// Frees the game's own blocks but leaves its neighbours' links alone, so a listed game must be
// unlinked first.
void EPDReleaseGame(EPDGameRecord* game) {
  if (!game) return;
  for (char* tag : game->tags) EPDMemoryFree(tag);
  EPDPlayedMove* played = game->firstPlayed;
  while (played) {
    EPDPlayedMove* next = played->next;
    EPDMemoryFree(played);
    played = next;
  }
  EPDMemoryFree(game);
}

void EPDFreeGame(EPDGameRecord* game) {
  if (!game) return;
  EPDGameList& games = EPDKit.games;
  // Without a neighbour on one side, the list's head or tail moves only if it is this game.
  if (game->previous)
    game->previous->next = game->next;
  else if (games.first == game)
    games.first = game->next;
  if (game->next)
    game->next->previous = game->previous;
  else if (games.last == game)
    games.last = game->previous;
  EPDReleaseGame(game);
}

void EPDReleaseAllGames() {
  EPDGameList& games = EPDKit.games;
  while (games.last) {
    EPDGameRecord* game = games.last;
    // The list is shortened before the release, so it never holds a freed game.
    games.last = game->previous;
    if (games.last)
      games.last->next = nullptr;
    else
      games.first = nullptr;
    EPDReleaseGame(game);
  }
}

EPDGameRecord* EPDFirstGame() { return EPDKit.games.first; }
EPDGameRecord* EPDLastGame() { return EPDKit.games.last; }

void EPDGameAppendPlayed(EPDGameRecord* game, const EPDMove* move) {
  auto* played = static_cast<EPDPlayedMove*>(EPDMemoryGrab(sizeof(EPDPlayedMove)));
  played->move = *move;
  played->side = EPDGetSide();
  played->castling = EPDGetCastling();
  played->enPassant = EPDGetEnPassant();
  played->halfmoveClock = EPDGetHalfmoveClock();
  played->fullmoveNumber = EPDGetFullmoveNumber();
  played->whiteKing = EPDGetKingSquare(epdWhite);
  played->blackKing = EPDGetKingSquare(epdBlack);
  // Squares 0 to 63 fill both nibbles of all 32 bytes, so nothing of the uninitialised block
  // remains.
  for (int s = 0; s < 64; ++s) EPDPackSquare(played->board, s, EPDGetSquare(s));
  EPDLinkLast(game->firstPlayed, game->lastPlayed, played);
}

int16_t EPDGameResult(const EPDGameRecord* game) { return game->result; }
void EPDGameSetResult(EPDGameRecord* game, int16_t result) { game->result = result; }

int16_t EPDTagIndex(const char* name) {
  for (int16_t i = 0; i < epdTagCount; ++i)
    if (std::strcmp(epdTagNames[i], name) == 0) return i;
  return -1;
}

const char* EPDTagName(int index) { return epdTagNames[index]; }
const char* EPDGameTagValue(const EPDGameRecord* game, int index) { return game->tags[index]; }

void EPDGameSetTagValue(EPDGameRecord* game, int index, const char* text) {
  // The old value is freed before the new text is copied, so the text must not be the tag's
  // present value.
  EPDMemoryFree(game->tags[index]);
  game->tags[index] = EPDStringGrab(text);
}

void EPDGameSetTags(EPDGameRecord* game, const EPDRecord* record) {
  if (!record) return;
  const EPDOperation* ptp = EPDFindOpcode(record, epdOpPtp);
  if (!ptp) return;
  // Operands go in pairs: a last name without a value is dropped, an unknown name is skipped with
  // its value, and a repeated name keeps its last value.
  for (const EPDOperand* name = ptp->firstOperand; name && name->next; name = name->next->next) {
    const int16_t index = name->text ? EPDTagIndex(name->text) : -1;
    if (index >= 0) EPDGameSetTagValue(game, index, name->next->text);
  }
}

char* EPDTagPairText(const char* name, const char* value) {
  std::string text = "[";
  text += name;
  text += " \"";
  for (const char* c = value ? value : ""; *c; ++c) {
    if (*c == '"' || *c == '\\') text += '\\';
    text += *c;
  }
  text += "\"]\n";
  return EPDStringGrab(text.c_str());
}

char* EPDSevenTagRosterText(const EPDGameRecord* game) {
  std::string text;
  for (int i = 0; i < epdTagCount; ++i) {
    char* pair = EPDTagPairText(epdTagNames[i], game->tags[i]);
    text += pair;
    EPDMemoryFree(pair);
  }
  return EPDStringGrab(text.c_str());
}

char* EPDGameMovetext(const EPDGameRecord* game) {
  int16_t number = 1;
  int16_t side = epdWhite;
  if (game->firstPlayed) {
    number = game->firstPlayed->fullmoveNumber;
    side = game->firstPlayed->side;
  }
  MovetextLines lines;
  int i = 0;
  for (const EPDPlayedMove* played = game->firstPlayed; played; played = played->next, ++i) {
    // Only the first move can need this: a game starting with Black at move 12 gives "12. ..."
    // before its SAN, and White's next move is then numbered 13.
    const bool blackFirst = i == 0 && side == epdBlack;
    if (side == epdWhite || blackFirst) {
      char token[16];
      std::snprintf(token, sizeof token, "%hd.", number);
      lines.place(token);
      ++number;
    }
    if (blackFirst) lines.place("...");
    char san[epdSanBufferSize];
    EPDSANEncode(&played->move, san);
    lines.place(san);
    side = kOtherSide[side & 1];
  }
  // The mask keeps the index within the four names. The result code is used here, not the Result
  // tag, which is set separately.
  lines.place(epdResultNames[game->result & 3]);
  lines.text += '\n';
  return EPDStringGrab(lines.text.c_str());
}

char* EPDGamePGNText(const EPDGameRecord* game) {
  char* tags = EPDSevenTagRosterText(game);
  char* movetext = EPDGameMovetext(game);
  std::string text = tags;
  text += '\n';
  text += movetext;
  text += '\n';
  EPDMemoryFree(tags);
  EPDMemoryFree(movetext);
  return EPDStringGrab(text.c_str());
}
