// Named resources: a stack of resource dictionaries (the page's first, then
// those of each form, glyph procedure or appearance while it runs); a
// lookup takes the first dictionary from the top that defines the name.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

// A null dictionary pushes nothing. 0 or 1.
int PDFResource_Push(struct PDFFile *pdf, PDFObject *resources);
void PDFResource_Pop(struct PDFFile *pdf);
void PDFResource_Clear(struct PDFFile *pdf);
// The named resource of a category (Font, XObject, ExtGState, ColorSpace,
// Pattern): null and 0 when no dictionary defines it.
int PDFResource_Lookup(struct PDFFile *pdf, int32_t category, int32_t name, PDFObject **object);
