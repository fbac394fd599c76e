// Reads every object of arbitrary bytes with the PDF lexer, with and without
// reference lookups. Seeds: PDF files of the corpus.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/streams/estream.h"

namespace {

void lexAll(PDFFile *pdf, const uint8_t *data, size_t size, int noRefs) {
  EStream *st = EStream_fromMemory(data, size);
  PDFScanner *sc = nullptr;
  if (st == nullptr || PDFScanner_create(&sc, st) != 0) {
    EStream_destroy(st);
    return;
  }
  for (int errors = 0; errors < 64;) {
    PDFObject o;
    memset(&o, 0, sizeof o);
    int flag = 0;
    int err = noRefs ? PDFScanner_readObjectNoIndirect(pdf, sc, &o, &flag) : PDFScanner_readObject(pdf, sc, &o, &flag);
    PDFObject_freeNotTop(&o);
    if (err != 0) {
      // Go on after the bad token, as a reader of content streams might.
      errors++;
      PDFScanner_seekTo(sc, PDFScanner_pos(sc) + 1);
      continue;
    }
    if (!flag) break;
  }
  PDFScanner_destroy(sc);
  EStream_destroy(st);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PDFFile *pdf = nullptr;
  if (PDFFile_createDetached(&pdf, nullptr) != 0) return 0;
  PDFXrefSection *s = PDFXrefSection_create(0, 16);
  if (s != nullptr) {
    for (uint32_t i = 1; i < 16; i++) s->entries[i].typeAndFlags = PDFXref_InUse;
    PDFFile_appendSection(pdf, s);
  }
  lexAll(pdf, data, size, 0);
  lexAll(nullptr, data, size, 1);
  PDFFile_Close(pdf, nullptr);
  return 0;
}
