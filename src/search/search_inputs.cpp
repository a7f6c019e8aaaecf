#include "search/search_inputs.h"

SearchInputs searchInputs;

int inputAvailable() { return searchInputs.input.inputAvailable ? searchInputs.input.inputAvailable() : 0; }
int partialLineBuffered() {
  return searchInputs.input.partialLineBuffered ? searchInputs.input.partialLineBuffered() : 0;
}
void pollInput() {
  if (searchInputs.input.pollInput) searchInputs.input.pollInput();
}
