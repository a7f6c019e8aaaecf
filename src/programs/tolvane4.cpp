#include "board/edition.h"

int main() { return 0; }
