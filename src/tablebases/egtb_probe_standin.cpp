// Until the probe and the registration exist, no table is ever found.
#include "tablebases/egtb_probe.h"

int initTablebases(const char*) { return 0; }
void setTablebaseCache(void*, int64_t) {}
int probeTablebase(SearchContext*, int, int, int*) { return 0; }
