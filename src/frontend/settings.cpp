#include "frontend/settings.h"

int uciMode = 1;
int xboardMode = 0;
int icsMode = 0;
int nodebugMode = 0;
int learningEnabled = 1;
int finalScore = 0;
char bookPath[kBookPathSize] = ".\\";
char tablebasePath[kTablebasePathSize] = "C:\\";
