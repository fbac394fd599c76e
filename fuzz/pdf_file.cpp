// Opens arbitrary bytes as a PDF file, resolves every cross-reference entry
// and decodes every stream within the caps; password requests are
// cancelled. Seeds: PDF files of the corpus.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

namespace {

int cancel(PDFFile *, void *, char **text, int *accepted) {
  *text = nullptr;
  *accepted = 0;
  return PDF_Error_PasswordCancelled;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PDFFile *pdf = nullptr;
  EStream *st = EStream_fromMemory(data, size);
  if (st == nullptr || PDFFile_OpenStreamEx(&pdf, nullptr, st, nullptr, cancel, nullptr) != 0) return 0;
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next)
    for (uint32_t i = 0; i < s->count; i++) {
      PDFObject *o = nullptr;
      if (PDFLookup_Entry(pdf, &s->entries[i], &o) != 0 || o == nullptr || o->kind != PDFObject_Stream) continue;
      unsigned char *bytes = nullptr;
      size_t length = 0;
      PDFStream_asMemory(pdf, o, &bytes, &length);
      Pal_Mem_free(bytes);
    }
  PDFFile_Cleanup(pdf, nullptr, 0);
  PDFFile_Close(pdf, nullptr);
  return 0;
}
