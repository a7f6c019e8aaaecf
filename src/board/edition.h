// The three engine programs share every line of code; which configuration
// runs is one value, set by each program's main before initialisation.
#pragma once

enum class Edition {
  DeepTolvane7,  // the reference engine: 64-bit, two search threads
  Tolvane6,      // version 6.0: one thread, five-men tables, EPD commands
  Tolvane4,      // version 4.32a: WinBoard and console only
};

extern Edition edition;

inline bool isReferenceEdition() { return edition == Edition::DeepTolvane7; }
// Versions 6.0 and 4.32a share most of their differences.
inline bool isOlderEdition() { return edition != Edition::DeepTolvane7; }
