#include "libraries/export/pdf_export.h"

int PdfExport_export(struct Edr *doc, const struct Url *target, intptr_t a, intptr_t b, intptr_t c) {
  (void)doc;
  (void)target;
  (void)a;
  (void)b;
  (void)c;
  return PdfExport_Error_NotAvailable;
}
