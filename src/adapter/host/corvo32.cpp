/*
 * Passes each Func3 call to the listener last stored, or drops it when there is none.
 */
#include "adapter/host/corvo32.h"

#include <atomic>

namespace {
std::atomic<CorvoListener> listener{nullptr};
}

extern "C" {

__attribute__((visibility("default"))) int Func3(int32_t code, uint32_t second, uint32_t third,
                                                 calvaro::HostContext* context) {
  // Loaded once, so the pointer tested is the one called.
  CorvoListener l = listener.load();
  if (l) l(code, second, third, context);
  return 0;
}

__attribute__((visibility("default"))) void corvoSetListener(CorvoListener l) { listener.store(l); }
}
