// Which pages use which embedded fonts, for documents loaded page by page:
// a font dictionary's fonts stay declared to the document while a page
// that selected it is loaded, and are undeclared with the last such page.
// Font dictionaries are recorded by object number and generation (a direct
// dictionary has no lasting identity and is declared without being
// recorded). While no page is current nothing is recorded.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct Font_Embedded;
struct ArrayListPtr;

typedef struct PDFPageManager {
  int32_t currentPage; // -1: the whole-document pass
  struct ArrayListPtr *entries;
} PDFPageManager;

// The manager of pdf (pdf->pageManager); 0 or 1, nothing left on failure.
int PDFPageManager_create(struct PDFFile *pdf);
// Destroys the manager and its entries (undeclaring nothing); none is fine.
void PDFPageManager_destroy(struct PDFFile *pdf);
void PDFPageManager_setCurrentPage(struct PDFFile *pdf, int32_t page);
// Records font against fontDict when a page is current, then declares it to
// the document; a failed declaration takes it off again. The
// declaration's error.
int PDFPageManager_addFont(struct PDFFile *pdf, PDFObject *fontDict, struct Font_Embedded *font);
// Adds the current page to the pages of fontDict's entry (once); a font
// without an entry is ignored. 0 or 1.
int PDFPageManager_addFontPageRef(struct PDFFile *pdf, PDFObject *fontDict);
// Drops page from every entry; entries left without pages undeclare their
// fonts and release their font dictionary.
void PDFPageManager_removePage(struct PDFFile *pdf, int32_t page);
