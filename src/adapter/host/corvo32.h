// The host library the plug-in calls: Func3 tells the host that new search
// information stands in its context record.  This stand-in passes each
// call on to a listener that the host program sets.
#pragma once

#include <cstdint>

#include "adapter/host_records.h"

extern "C" {
int Func3(int32_t code, uint32_t second, uint32_t third, calvaro::HostContext* context);

using CorvoListener = void (*)(int32_t code, uint32_t second, uint32_t third, calvaro::HostContext* context);
void corvoSetListener(CorvoListener listener);
}
