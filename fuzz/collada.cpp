// Loads arbitrary bytes as a COLLADA model from a memory file and builds
// its control tree through the recording control stand-in, which owns and
// then frees everything the importer made.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/gpu/collada/collada.h"
#include "libraries/gpu/tests/support/control_recorder.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".dae") != 0) return 0;
  if (block.url != nullptr) {
    ControlRecorder recorder;
    ControlRecorder_start(&recorder);
    IUnknownBaseClass *control = nullptr;
    Content_load(recorder.manager, nullptr, block.url, &control);
    ControlRecorder_countTriangles((RecordedControl *)control);
    IUnknownBaseClass_release(control);
    if (recorder.live != 0) __builtin_trap(); // a control was leaked
    ControlRecorder_stop(&recorder);
  }
  FuzzBlock_close(&block);
  return 0;
}
