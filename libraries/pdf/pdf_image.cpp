// Image streams and their parameter record.
#include "libraries/pdf/pdf_image.h"

#include <string.h>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

int image_sendraw(PDFFile *pdf, PDFObject *, EStream *stream, unsigned char **data, size_t *length) {
  return PDFStream_readAllYielding(pdf != nullptr ? pdf->ctx : nullptr, stream, PDFStream_MaxDecoded, data, length);
}

int metadata_merge(PDFFile *pdf, PDFObject **holder, PDFObject *source) {
  if (source == nullptr) return 0;
  int err = PDFLookup_Indirections(pdf, &source);
  if (err != 0 || source == nullptr || source->kind == PDFObject_Null) return err;
  if (source->kind != PDFObject_Dictionary && source->kind != PDFObject_Stream) return PDF_Error_Syntax;
  PDFDictBody *d = PDFObject_dictBody(source);
  if (d == nullptr || d->count == 0) return 0;
  if (*holder == nullptr && (err = PDFObject_DictionaryCreate(holder)) != 0) return err;
  return PDFObject_DictionaryMerge(pdf, *holder, source);
}
