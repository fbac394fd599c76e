// Hands every object of arbitrary bytes to what a page's resources go
// through: function evaluation, colour-space parsing and conversion, the
// image parameter reader (every key) and font preparation with text to
// Unicode. The bytes are opened as a PDF file when they are one (so
// references resolve), else read as a plain sequence of objects. Seeds:
// PDF files of the corpus and their dictionaries.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pdf/pdf_color.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_font.h"
#include "libraries/pdf/pdf_function.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_resource.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

namespace {

// Tries each object against one consumer after another, and a refusal by one does not stop the
// rest. Input that opens as a PDF file is walked through its cross-reference sections; otherwise
// plainObjects reads objects in sequence against a detached PDFFile. Both paths meet in
// everything, which clears the resources it pushed before it returns, so one object's resources do
// not serve the next. A password request gets no text and is not accepted.
int cancel(PDFFile *, void *, char **text, int *accepted) {
  *text = nullptr;
  *accepted = 0;
  return PDF_Error_PasswordCancelled;
}

// The filter chain is built just for the codec and the merged parameters it yields, so it is
// destroyed before any key is read. The closing call with key 0 is made after a failure too, and
// no other line here gives r up.
void imageParameters(PDFFile *pdf, PDFObject *o) {
  PDFImageMeta *r = (PDFImageMeta *)Pal_Mem_calloc(1, sizeof(PDFImageMeta));
  if (r == nullptr) return;
  PDFFilterChain *chain = nullptr;
  PDFStreamItem item;
  int codec = 0;
  // Without a scanner the error value takes the same path as a failed filter_create:
  // metadata_build and the key loop are skipped.
  int err = pdf->scanner != nullptr ? filter_create(pdf, pdf->scanner, 1, o, nullptr, 0, &item, &chain, &codec, &r->merged)
                                    : PDF_Error_NoFile;
  filter_destroy(chain);
  if (err == 0) err = metadata_build(pdf, o, 0x0000FF, r);
  if (err == 0) {
    static unsigned char buffer[65536];
    for (int key = 1; key <= 40; key++) {
      int type = -1;
      // The first call passes no buffer and learns the size through type. A negative size means
      // there is nothing to fetch, and one above 65536 would overrun buffer. Size 0 still goes on
      // to the second call, with a null pointer.
      if (meta_generic(r, key, nullptr, &type, codec) != 0 || type < 0 || type > (int)sizeof buffer) continue;
      meta_generic(r, key, type > 0 ? buffer : nullptr, &type, codec);
    }
  }
  meta_generic(r, 0, nullptr, nullptr, codec);
}

void fontOf(PDFFile *pdf, PDFObject *o) {
  PDFFontRef *ref = nullptr;
  if (PDFFont_makeFontRef(pdf, o, &ref) != 0) return;
  PDFObject s;
  memset(&s, 0, sizeof s);
  // Length 6 is the five characters plus the literal's closing zero, so the text mixes ASCII, a
  // byte above 0x7F and control codes.
  if (PDFObject_makeString(&s, (const unsigned char *)"Hi \x80\x01", 6) == 0) {
    uint16_t *text = nullptr;
    PDFFont_toUnicodeWithRef(pdf, ref, (PDFStringBody *)s.value.p, &text);
    Pal_Mem_free(text);
    PDFObject_freeNotTopDeep(&s, 1);
  }
  PDFFont_freeFontRef(ref);
}

void everything(PDFFile *pdf, PDFObject *o) {
  if (o == nullptr || (o->kind != PDFObject_Dictionary && o->kind != PDFObject_Stream && o->kind != PDFObject_Array &&
                       o->kind != PDFObject_Name))
    return;
  // Font preparation first: it adds to the dictionary, which moves its
  // entries, so nothing may point into them yet.
  if (o->kind == PDFObject_Dictionary) fontOf(pdf, o);
  PDFObject *resources = nullptr;
  if ((o->kind == PDFObject_Dictionary || o->kind == PDFObject_Stream) &&
      PDFLookup_Dictionary(pdf, PDFName_Resources, o, &resources) == 0)
    PDFResource_Push(pdf, resources);
  float in[2] = {0.3f, 0.7f};
  int32_t n = 0;
  float *out = nullptr;
  // The result code is ignored; out starts null so that it can be freed whether or not the
  // evaluation succeeded.
  PDFStream_asFunction(pdf, o, 2, in, &n, &out);
  Pal_Mem_free(out);
  PDFColorRecord c;
  memset(&c, 0, sizeof c);
  if (PDFColor_setColorSpace(pdf, &c, o) == 0) {
    // Eight values are passed whatever number of components the parsed space has.
    float values[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    PDFColor_setColorFromFloats(&c, 8, values);
    PDFColor_getWaspColor(pdf, &c);
  }
  if (o->kind == PDFObject_Stream) imageParameters(pdf, o);
  PDFResource_Clear(pdf);
}

void plainObjects(const uint8_t *data, size_t size) {
  PDFFile *pdf = nullptr;
  if (PDFFile_createDetached(&pdf, nullptr) != 0) return;
  EStream *st = EStream_fromMemory(data, size);
  PDFScanner *sc = nullptr;
  if (st != nullptr && PDFScanner_create(&sc, st) == 0) {
    for (int i = 0; i < 256; i++) {
      PDFObject *o = nullptr;
      if (PDFObject_Read(pdf, sc, &o) != 0 || o == nullptr) {
        // A failed read may still have set o, so it is freed before the loop ends.
        PDFObject_free(pdf, o);
        break;
      }
      everything(pdf, o);
      PDFObject_free(pdf, o);
    }
    PDFScanner_destroy(sc);
  }
  EStream_destroy(st);
  PDFResource_Clear(pdf);
  PDFFile_Close(pdf, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PDFFile *pdf = nullptr;
  EStream *st = EStream_fromMemory(data, size);
  if (st == nullptr) return 0;
  if (PDFFile_OpenStreamEx(&pdf, nullptr, st, nullptr, cancel, nullptr) != 0) {
    // plainObjects makes a stream of its own over data, as st has already been handed to the open
    // call.
    plainObjects(data, size);
    return 0;
  }
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next)
    for (uint32_t i = 0; i < s->count; i++) {
      PDFObject *o = nullptr;
      if (PDFLookup_Entry(pdf, &s->entries[i], &o) != 0) continue;
      // A lookup that succeeds without an object leaves o null, which everything ignores. Unlike
      // in plainObjects, o is not freed here.
      everything(pdf, o);
    }
  PDFResource_Clear(pdf);
  PDFFile_Cleanup(pdf, nullptr, 0);
  PDFFile_Close(pdf, nullptr);
  return 0;
}
