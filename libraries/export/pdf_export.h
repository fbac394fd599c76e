// Writing a laid-out document out as a PDF 1.4 file: every laid-out page as
// one PDF page drawn in vectors (text in embedded TrueType subsets), or, in
// picture mode, one page per picture with text as notes and attached files
// (from the document's own folder) embedded.
#pragma once

#include <stdint.h>

struct Edr;
struct Url;

enum { PdfExport_Error_NotAvailable = 769 };

// Writes doc to target as PDF. Mode 0 writes the pages as vector graphics;
// pageList (1-based numbers, pageCount of them) picks pages, null all. Any
// other mode writes picture pages and ignores the list. 0, 51 when the job
// is asked to shut down, or an error; a failed walk writes no file.
int PdfExport_export(struct Edr *doc, const struct Url *target, intptr_t mode, intptr_t pageList,
                     intptr_t pageCount);
