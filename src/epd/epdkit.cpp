/*
 * Sets up and releases the kit's shared state; the stacks come before the position.
 */
#include "epd/epdkit.h"

#include "epd/epdtables.h"

EPDKitState EPDKit;

void EPDKitInit() {
  EPDReleaseTokens();
  EPDAllocateStacks();
  EPDInitialPosition();
  EPDGenerateLegal();
}

void EPDKitTerm() {
  EPDReleaseTbClasses();
  EPDReleaseAllGames();
  EPDReleaseTokens();
  EPDReleaseStacks();
}
