#include "board/edition.h"
#include "board/tables.h"

int main() {
  edition = Edition::DeepTolvane7;
  initBoardTables();
  return 0;
}
