#include "epd/epdglue.h"

#include <sstream>

EPDGame* epdCurrentGame = nullptr;
std::string epdMessage;

namespace {

// The command table: 26 slots (one name stands twice; the first wins).
struct GlueCommand {
  std::string name;
  std::string help;
  int wordCount = 0;
};
constexpr int kGlueSlots = 26;
GlueCommand glueCommands[kGlueSlots];

std::vector<std::string> tokens;
EPDGame* gameList = nullptr;  // the newest game; older ones behind `previous`

}  // namespace

void EPDSplitTokens(const char* text) {
  tokens.clear();
  std::istringstream in(text ? text : "");
  std::string word;
  while (in >> word) tokens.push_back(word);
}

const std::vector<std::string>& EPDTokens() { return tokens; }

void EPDGlueInit() {
  // This build carries no EPD command set: every name stays empty.
  for (GlueCommand& c : glueCommands) c = GlueCommand{};
  auto* game = new EPDGame;
  game->previous = gameList;
  if (gameList) gameList->next = game;
  gameList = game;
  epdCurrentGame = game;
}

int EPDGlueIsCommand(const char* line) {
  EPDSplitTokens(line);
  if (tokens.empty()) return 0;
  for (const GlueCommand& c : glueCommands)
    if (!c.name.empty() && c.name == tokens[0]) return 1;
  return 0;
}

int EPDGlueWordCount(const char* text) {
  for (const GlueCommand& c : glueCommands)
    if (!c.name.empty() && c.name == text) return c.wordCount;
  return 0;
}

int EPDGlueDispatch(const char* line) {
  EPDSplitTokens(line);
  std::string word = tokens.empty() ? std::string() : tokens[0];
  epdMessage = "EG fault: a problem occurred during " + word + " processing\n";
  return 0;
}

void EPDFreeGame(EPDGame* game) {
  if (!game) return;
  if (game->previous) game->previous->next = game->next;
  if (game->next) game->next->previous = game->previous;
  if (gameList == game) gameList = game->previous;
  if (epdCurrentGame == game) epdCurrentGame = nullptr;
  delete game;
}

void EPDKitTerm() {
  while (gameList) EPDFreeGame(gameList);
  tokens.clear();
}
