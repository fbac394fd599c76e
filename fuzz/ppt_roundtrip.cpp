// Presentations (.ppt) loaded through the agent, saved back through the
// document's save hook into a file of a private folder, and the saved file
// loaded again.
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_agent.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/powerpoint/ppt_reader.h"

namespace {

std::string target;

void cleanup(Edr *doc) { DA_Ppt_onDemandCleanup(doc); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The local file service is rooted in the private folder.
  std::string dir = FuzzTempDir_make("fuzz_ppt_roundtrip_");
  if (!dir.empty()) {
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    target = "file://localhost/saved.ppt";
  }
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_roundTrip(data, size, ".ppt", DA_Ppt_initialise, target.empty() ? nullptr : target.c_str(), cleanup);
}
