#include "search/search_inputs.h"

// No game, so no learning: the tables, when emptied, read no "pos.lrn".
SearchGame defaultSearchGame{.learningEnabled = 0};
SearchSettings defaultSearchSettings;
SearchInputs searchInputs;

int inputAvailable() { return searchInputs.input.inputAvailable ? searchInputs.input.inputAvailable() : 0; }
int partialLineBuffered() {
  return searchInputs.input.partialLineBuffered ? searchInputs.input.partialLineBuffered() : 0;
}
void pollInput() {
  if (searchInputs.input.pollInput) searchInputs.input.pollInput();
}
