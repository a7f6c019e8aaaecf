/*
 * Selects the Tolvane4 edition, which also decides the hash entry layout, then installs the legacy
 * extras before engineMain.
 */
#include "board/edition.h"
#include "frontend/frontend.h"
#include "legacy/legacy.h"

int main(int argc, char** argv) {
  edition = Edition::Tolvane4;
  installLegacyExtras();
  engineMain(argc, argv);
}
