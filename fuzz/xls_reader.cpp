// Whole binary workbooks (.xls) through the agent's content test and
// translation into a new document (sheet tables, drawings, charts, notes
// and links); a workbook that loads and can be saved is saved into a
// private folder and the output read back.
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_agent.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/platform/properties/pal_properties.h"

namespace {

std::string target;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The local file service is rooted in the private folder.
  std::string dir = FuzzTempDir_make("fuzz_xls_reader_");
  if (!dir.empty()) {
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    target = "file://localhost/saved.xls";
  }
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  // The locale's date codes, as the engine's start sets them: without them
  // a sheet of dates ends its load before its drawings, charts and save.
  Kelda_Context *ctx = KeldaTest_context();
  if (err == 0 && ctx->properties == nullptr) {
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlsfuzz");
    if (ctx->properties == nullptr) err = 1;
  }
  if (err == 0) err = SSheet_setupExcelLocaleDateStrings(ctx);
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_roundTrip(data, size, ".xls", DA_Excel_initialise, target.empty() ? nullptr : target.c_str());
}
