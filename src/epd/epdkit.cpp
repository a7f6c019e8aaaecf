#include "epd/epdkit.h"

void EPDKitInit() {
  EPDReleaseTokens();
  EPDAllocateStacks();
  EPDInitialPosition();
  EPDGenerateLegal();
}

void EPDKitTerm() {
  EPDReleaseAllGames();
  EPDReleaseTokens();
  EPDReleaseStacks();
}
