#include "board/edition.h"
#include "board/tables.h"

int main() {
  edition = Edition::Tolvane6;
  initBoardTables();
  return 0;
}
