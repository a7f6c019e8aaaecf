#include "board/edition.h"
#include "board/tables.h"

int main() {
  edition = Edition::Tolvane4;
  initBoardTables();
  return 0;
}
