// The resource stack.
#include "libraries/pdf/pdf_resource.h"

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

struct ResourceNode {
  PDFObject *resources;
  ResourceNode *next;
};

} // namespace

int PDFResource_Push(PDFFile *pdf, PDFObject *resources) {
  if (resources == nullptr) return 0;
  ResourceNode *n = (ResourceNode *)Pal_Mem_malloc(sizeof(ResourceNode));
  if (n == nullptr) return Error_OutOfMemory;
  n->resources = resources;
  n->next = (ResourceNode *)pdf->resourceStack;
  pdf->resourceStack = n;
  return 0;
}

void PDFResource_Pop(PDFFile *pdf) {
  ResourceNode *n = pdf != nullptr ? (ResourceNode *)pdf->resourceStack : nullptr;
  if (n == nullptr) return;
  pdf->resourceStack = n->next;
  Pal_Mem_free(n);
}

void PDFResource_Clear(PDFFile *pdf) {
  while (pdf != nullptr && pdf->resourceStack != nullptr) PDFResource_Pop(pdf);
}

int PDFResource_Lookup(PDFFile *pdf, int32_t category, int32_t name, PDFObject **object) {
  *object = nullptr;
  if (pdf == nullptr) return 0;
  for (ResourceNode *n = (ResourceNode *)pdf->resourceStack; n != nullptr; n = n->next) {
    PDFObject *dict = nullptr;
    int err = PDFLookup_Dictionary(pdf, category, n->resources, &dict);
    if (err != 0) return err;
    if (dict == nullptr) continue;
    if ((err = PDFLookup_Dictionary(pdf, name, dict, object)) != 0) return err;
    if (*object != nullptr) return 0;
  }
  return 0;
}
