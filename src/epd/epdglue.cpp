#include "epd/epdglue.h"

EPDGameRecord* epdCurrentGame = nullptr;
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

}  // namespace

void EPDGlueInit() {
  EPDKitInit();
  // This build carries no EPD command set: every name stays empty.
  for (GlueCommand& c : glueCommands) c = GlueCommand{};
  epdCurrentGame = EPDNewGame();
}

int EPDGlueIsCommand(const char* line) {
  EPDSplitTokens(line);
  const char* first = EPDTokenGet(0);
  if (!first) return 0;
  for (const GlueCommand& c : glueCommands)
    if (!c.name.empty() && c.name == first) return 1;
  return 0;
}

int EPDGlueWordCount(const char* text) {
  for (const GlueCommand& c : glueCommands)
    if (!c.name.empty() && c.name == text) return c.wordCount;
  return 0;
}

int EPDGlueDispatch(const char* line) {
  EPDSplitTokens(line);
  const char* first = EPDTokenGet(0);
  epdMessage = "EG fault: a problem occurred during " + std::string(first ? first : "") + " processing\n";
  return 0;
}
