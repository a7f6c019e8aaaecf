/*
 * Defines the running configuration, which starts as the reference engine.
 */
#include "board/edition.h"

Edition edition = Edition::DeepTolvane7;
