/*
 * Selects the Tolvane6 edition before engineMain starts, with no legacy extras installed.
 */
#include "board/edition.h"
#include "frontend/frontend.h"

int main(int argc, char** argv) {
  edition = Edition::Tolvane6;
  engineMain(argc, argv);
}
