// Writing a laid-out document out as a PDF 1.4 file: every laid-out page as
// one PDF page drawn in vectors (text in embedded TrueType subsets).
#pragma once

#include <stdint.h>

struct Edr;
struct Url;

enum { PdfExport_Error_NotAvailable = 769 };

// Writes doc to target as PDF. Mode 0 writes the pages as vector graphics;
// pageList (1-based numbers, pageCount of them) picks pages, null all. 0 or
// an error; a failed walk writes no file.
int PdfExport_export(struct Edr *doc, const struct Url *target, intptr_t mode, intptr_t pageList,
                     intptr_t pageCount);
