/*
 * Sets the edition before engineMain takes over the command line unchanged.
 */
#include "board/edition.h"
#include "frontend/frontend.h"

int main(int argc, char** argv) {
  edition = Edition::DeepTolvane7;
  engineMain(argc, argv);
}
