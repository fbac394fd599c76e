// Writing a document out as PDF, in its least form: no exporter is built
// yet, so every export answers PdfExport_Error_NotAvailable.
#pragma once

#include <stdint.h>

struct Edr;
struct Url;

enum { PdfExport_Error_NotAvailable = 769 };

// Writes doc to target as PDF with the exporter's three arguments.
int PdfExport_export(struct Edr *doc, const struct Url *target, intptr_t a, intptr_t b, intptr_t c);
