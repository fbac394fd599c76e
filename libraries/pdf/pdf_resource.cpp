// The resource stack.
#include "libraries/pdf/pdf_resource.h"

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

struct ResourceNode {
  PDFObject *resources;
  ResourceNode *next;
};

// The stack belongs to the page being built; a context with no page (a
// stream read on its own) keeps one of its own.
void **stackOf(PDFFile *pdf) {
  PDFPageRecord *page = (PDFPageRecord *)pdf->pageRecord;
  return page != nullptr ? &page->resourceStack : &pdf->resourceStack;
}

} // namespace

int PDFResource_Push(PDFFile *pdf, PDFObject *resources) {
  if (resources == nullptr) return 0;
  ResourceNode *n = (ResourceNode *)Pal_Mem_malloc(sizeof(ResourceNode));
  if (n == nullptr) return Error_OutOfMemory;
  n->resources = resources;
  n->next = (ResourceNode *)*stackOf(pdf);
  *stackOf(pdf) = n;
  return 0;
}

void PDFResource_Pop(PDFFile *pdf) {
  ResourceNode *n = pdf != nullptr ? (ResourceNode *)*stackOf(pdf) : nullptr;
  if (n == nullptr) return;
  *stackOf(pdf) = n->next;
  Pal_Mem_free(n);
}

void PDFResource_Clear(PDFFile *pdf) {
  while (pdf != nullptr && *stackOf(pdf) != nullptr) PDFResource_Pop(pdf);
}

int PDFResource_Lookup(PDFFile *pdf, int32_t category, int32_t name, PDFObject **object) {
  *object = nullptr;
  if (pdf == nullptr) return 0;
  for (ResourceNode *n = (ResourceNode *)*stackOf(pdf); n != nullptr; n = n->next) {
    PDFObject *dict = nullptr;
    int err = PDFLookup_Dictionary(pdf, category, n->resources, &dict);
    if (err != 0) return err;
    if (dict == nullptr) continue;
    if ((err = PDFLookup_Dictionary(pdf, name, dict, object)) != 0) return err;
    if (*object != nullptr) return 0;
  }
  return 0;
}
