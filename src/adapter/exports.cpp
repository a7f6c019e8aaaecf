// The plug-in's exports: C calling convention, one connection per loaded
// plug-in.  Only these names leave the shared library.
#include "adapter/adapter.h"
#include "adapter/host/corvo32.h"
#include "platform/process.h"

using calvaro::Adapter;
using calvaro::GameRequest;
using calvaro::HostContext;
using calvaro::MoveCode;

namespace {

// Destroyed when the library is unloaded: a connection still open is then
// closed, so that no reader thread runs on in unmapped code.
Adapter& plugin() {
  static Adapter adapter([](int32_t code, uint32_t second, uint32_t third, HostContext* context) {
    Func3(code, second, third, context);
  });
  return adapter;
}

// On load: the plug-in's own path fixes its engine folder.
__attribute__((constructor)) void attachModule() {
  plugin().attach(platform::modulePathOf(reinterpret_cast<const void*>(&attachModule)));
}

}  // namespace

#define CALVARO_EXPORT extern "C" __attribute__((visibility("default")))

CALVARO_EXPORT int Eng1(HostContext* context, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t sixth, uint32_t,
                        uint32_t) {
  return plugin().connect(context, sixth);
}
CALVARO_EXPORT void Eng2() { plugin().disconnect(); }
CALVARO_EXPORT void Eng3() { plugin().stop(); }
CALVARO_EXPORT int Eng4() { return plugin().thinking(); }
CALVARO_EXPORT int Eng5() { return plugin().connected(); }
CALVARO_EXPORT const char* Eng6() { return plugin().author(); }
CALVARO_EXPORT const char* Eng7() { return plugin().engineName(); }
CALVARO_EXPORT int Eng8() { return 2400; }
CALVARO_EXPORT void Eng9(const GameRequest* request) { plugin().think(request); }
CALVARO_EXPORT void Eng10() { plugin().ponderHit(); }
CALVARO_EXPORT void Eng11() {}
CALVARO_EXPORT uint32_t Eng12() { return 0x04002010; }
CALVARO_EXPORT void Eng15() { plugin().reset(); }
CALVARO_EXPORT void ShowNodes(uint32_t low, uint32_t high) { plugin().showNodes(low, high); }
CALVARO_EXPORT void ShowDepth(int32_t depth, uint16_t second) { plugin().showDepth(depth, second); }
CALVARO_EXPORT void ShowMove(uint16_t first, uint16_t number, uint16_t total) {
  plugin().showMove(first, number, total);
}
CALVARO_EXPORT void ShowMainline(const MoveCode* moves, int32_t count, int16_t score) {
  plugin().showMainline(moves, count, score);
}
