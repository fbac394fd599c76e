// The open-PDF context: sections, clean-up and close.
#include "libraries/pdf/pdf_file.h"

#include <string.h>

#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustrdict.h"

int PDFFile_createDetached(PDFFile **out, struct Edr *document) {
  *out = nullptr;
  PDFFile *pdf = (PDFFile *)Pal_Mem_calloc(1, sizeof(PDFFile));
  if (pdf == nullptr) return Error_OutOfMemory;
  pdf->strings = PDFStrings_create();
  if (pdf->strings == nullptr) {
    Pal_Mem_free(pdf);
    return Error_OutOfMemory;
  }
  pdf->xrefTail = &pdf->xref;
  pdf->document = document;
  pdf->imagesEnabled = 1;
  *out = pdf;
  return 0;
}

PDFXrefSection *PDFXrefSection_create(uint32_t first, uint32_t count) {
  PDFXrefSection *s = (PDFXrefSection *)Pal_Mem_calloc(1, sizeof(PDFXrefSection));
  if (s == nullptr) return nullptr;
  if (count != 0) {
    s->entries = (PDFXrefEntry *)Pal_Mem_calloc(count, sizeof(PDFXrefEntry));
    if (s->entries == nullptr) {
      Pal_Mem_free(s);
      return nullptr;
    }
  }
  s->first = first;
  s->count = count;
  for (uint32_t i = 0; i < count; i++) s->entries[i].objectNumber = first + i;
  return s;
}

void PDFFile_appendSection(PDFFile *pdf, PDFXrefSection *section) {
  *pdf->xrefTail = section;
  pdf->xrefTail = &section->next;
}

void freexrefs(PDFXrefSection *first) {
  while (first != nullptr) {
    PDFXrefSection *next = first->next;
    for (uint32_t i = 0; i < first->count; i++) PDFObject_free(nullptr, first->entries[i].cached);
    Pal_Mem_free(first->entries);
    Pal_Mem_free(first);
    first = next;
  }
}

void PDFFile_Cleanup(PDFFile *pdf, struct Edr *document, int ignored) {
  (void)document;
  (void)ignored;
  if (pdf == nullptr) return;
  PDFObject_free(pdf, pdf->trailer);
  pdf->trailer = nullptr;
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next)
    for (uint32_t i = 0; i < s->count; i++) {
      PDFXrefEntry *e = &s->entries[i];
      if (e->cached != nullptr && !(e->typeAndFlags & PDFXref_Locked)) {
        PDFObject_free(pdf, e->cached);
        e->cached = nullptr;
        pdf->loadedCount--;
      }
    }
  PDF_object_cache_clear(pdf);
}

void PDFFile_clearXref(PDFFile *pdf, PDFObject *object) {
  if (pdf == nullptr || object == nullptr || object->entry == nullptr) return;
  PDFXrefEntry *e = object->entry;
  if (e->cached != object) return;
  e->cached = nullptr;
  PDFObject_free(pdf, object);
  pdf->loadedCount--;
}

int PDFFile_Close(PDFFile *pdf, struct Edr *document) {
  if (pdf == nullptr) return 0;
  PDFFile_Cleanup(pdf, document, 0);
  freexrefs(pdf->xref);
  PDFScanner_destroy(pdf->scanner);
  EStream_destroy(pdf->stream);
  PDFStrings_destroy(pdf->strings);
  if (pdf->ownNames != nullptr) Ustrdict_destroy(pdf->ownNames);
  Pal_Mem_free(pdf);
  return 0;
}

// Object streams need the stream decoder, which is not in this library yet.
int PDFFile_loadCompressed(PDFFile *pdf, PDFXrefEntry *entry) {
  (void)pdf;
  (void)entry;
  return PDF_Error_NoObjectStream;
}

int PDFStream_asString(PDFFile *pdf, PDFObject *stream, PDFObject *out) {
  (void)pdf;
  (void)stream;
  memset(out, 0, sizeof(*out));
  return PDF_Error_Syntax;
}
