// Arbitrary bytes as a .docx package, read by the .docx reader as the
// OOXML agent reads it and then saved by the .docx writer. A package the
// reader took must come out as a package the reader takes again. Nothing
// may read outside the input, fail to free what it made, or leave a record
// behind.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_ooxml.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/export/wordml_export.h"
#include "libraries/ooxml/wordml/document_reader.h"

namespace {

Url *folderUrl(const char *name) {
  uint16_t *wide = ustrdupchar(("file://root" + fuzz_ooxml::folder() + "/" + name).c_str());
  Url *url = wide != nullptr ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  return url;
}

// Reads out.docx into a new document: the reader's result.
int reread(Kelda_Context *ctx) {
  Url *url = folderUrl("out.docx");
  File *file = nullptr;
  int result = url == nullptr ? 1 : File_open(url, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(url);
  if (result != 0) return result;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  result = Edr_create(ctx, &doc, &root);
  if (result == 0) {
    Ooxml_Context *ooxml = nullptr;
    result = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
    if (result == 0) result = Wordml_translateDoc(ooxml);
    Ooxml_Context_destroy(ooxml);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  File_close(file);
  return result;
}

int translateAndSave(Ooxml_Context *ooxml) {
  int err = Wordml_translateDoc(ooxml);
  if (err != 0) return err;
  Url *source = folderUrl("f.docx"), *target = folderUrl("out.docx");
  if (source != nullptr && target != nullptr && Edr_setSourceUrl(ooxml->document, source) == 0) {
    err = WordML_Export_save(ooxml->context, ooxml->document, target);
    // Out of memory and shutdown are the engine's to report; anything else
    // the writer accepted must read again.
    if (err == 0) {
      int again = reread(ooxml->context);
      if (again != 0 && again != Error_OutOfMemory && again != Error_Shutdown) {
        fprintf(stderr, "saved package does not read again: %d\n", again);
        abort();
      }
    }
  }
  Url_destroy(source);
  Url_destroy(target);
  return err;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzOoxml_initialise("kelda-docx-save-fuzz-"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzOoxml_run(std::string((const char *)data, size), "f.docx", translateAndSave);
  return 0;
}
