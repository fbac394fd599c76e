// The page font manager.
#include "libraries/pdf/pdf_page_fonts.h"

#include "libraries/edr/tree/edr_sections.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// Ties one indirect font dictionary, known by object number and generation, to the pages that use
// it and the embedded fonts declared for it. addFont makes the entry and addFontPageRef adds the
// current page to it. removePage takes a page off and, once no page is left, undeclares the fonts
// and drops the entry.
struct FontEntry {
  int32_t objectNumber;
  int32_t generation;
  ArrayListPtr *pages; // page numbers as pointers
  ArrayListPtr *fonts; // Font_Embedded handles, declared by this entry
};

// Destroy callback for lists whose elements are not owned: page numbers cast to pointers, and font
// handles that are given up by undeclaring them.
void keep(void *) {}

// Destroy callback of the entries list. It frees the record and its two lists but undeclares no
// font, so removePage does that first.
void entryDestroy(void *p) {
  FontEntry *e = (FontEntry *)p;
  if (e == nullptr) return;
  ArrayListPtr_destroy(&e->pages);
  ArrayListPtr_destroy(&e->fonts);
  Pal_Mem_free(e);
}

PDFPageManager *managerOf(PDFFile *pdf) { return pdf != nullptr ? (PDFPageManager *)pdf->pageManager : nullptr; }

// The entry of the font dictionary, or null (also for direct dictionaries).
FontEntry *findEntry(PDFFile *pdf, PDFPageManager *m, PDFObject *fontDict, int32_t *number, int32_t *generation) {
  *number = *generation = -1;
  // A null result with number still -1 means there is nothing to key an entry on; null with number
  // >= 0 means the dictionary has no entry yet, which addFont uses to decide whether to create
  // one.
  if (PDFLookup_ContainerNumber(pdf, fontDict, number, generation) != 0 || *number < 0) return nullptr;
  for (int i = 0; i < ArrayListPtr_size(m->entries); i++) {
    void *p = nullptr;
    ArrayListPtr_get(m->entries, i, &p);
    FontEntry *e = (FontEntry *)p;
    if (e->objectNumber == *number && e->generation == *generation) return e;
  }
  return nullptr;
}

// Compares the pointer values themselves, so page 0, stored as a null pointer, is found like any
// other.
int indexOf(ArrayListPtr *list, void *value) {
  for (int i = 0; i < ArrayListPtr_size(list); i++) {
    void *p = nullptr;
    ArrayListPtr_get(list, i, &p);
    if (p == value) return i;
  }
  return -1;
}

// Removes the element at index without destroying what it points to.
void removeAt(ArrayListPtr *list, int index) {
  ArrayListPtr *removed = nullptr;
  if (ArrayListPtr_splice(list, index, index, nullptr, &removed) != 0) {
    // Out of memory for the removed list: move the tail down by hand.
    for (int i = index; i + 1 < list->count; i++) list->storage[i] = list->storage[i + 1];
    list->count--;
    Error_setIgnoreErrOom();
    return;
  }
  ArrayListPtr_destroy(&removed);
}

} // namespace

int PDFPageManager_create(PDFFile *pdf) {
  PDFPageManager *m = (PDFPageManager *)Pal_Mem_calloc(1, sizeof(PDFPageManager));
  if (m == nullptr) return Error_OutOfMemory;
  // -1 means no page is being built; addFont then declares fonts without recording them.
  m->currentPage = -1;
  if (ArrayListPtr_create(16, 16, entryDestroy, &m->entries) != 0) {
    Pal_Mem_free(m);
    return Error_OutOfMemory;
  }
  pdf->pageManager = m;
  return 0;
}

void PDFPageManager_destroy(PDFFile *pdf) {
  PDFPageManager *m = managerOf(pdf);
  if (m == nullptr) return;
  ArrayListPtr_destroy(&m->entries);
  Pal_Mem_free(m);
  pdf->pageManager = nullptr;
}

void PDFPageManager_setCurrentPage(PDFFile *pdf, int32_t page) {
  PDFPageManager *m = managerOf(pdf);
  if (m != nullptr) m->currentPage = page;
}

int PDFPageManager_addFont(PDFFile *pdf, PDFObject *fontDict, Font_Embedded *font) {
  PDFPageManager *m = managerOf(pdf);
  FontEntry *e = nullptr;
  if (m != nullptr && m->currentPage >= 0) {
    int32_t number, generation;
    e = findEntry(pdf, m, fontDict, &number, &generation);
    if (e == nullptr && number >= 0) {
      e = (FontEntry *)Pal_Mem_calloc(1, sizeof(FontEntry));
      if (e == nullptr) return Error_OutOfMemory;
      e->objectNumber = number;
      e->generation = generation;
      if (ArrayListPtr_create(8, 8, keep, &e->pages) != 0 || ArrayListPtr_create(4, 4, keep, &e->fonts) != 0 ||
          ArrayListPtr_add(m->entries, e) != 0) {
        entryDestroy(e);
        return Error_OutOfMemory;
      }
    }
    // Recorded before it is declared, so running out of memory here leaves no declared font that
    // removePage would miss.
    if (e != nullptr && ArrayListPtr_add(e->fonts, font) != 0) return Error_OutOfMemory;
  }
  int err = Edr_declareEmbeddedFont(pdf->document, font);
  // A font that failed to declare must leave the list, or removePage would later undeclare it.
  if (err != 0 && e != nullptr) {
    int i = indexOf(e->fonts, font);
    if (i >= 0) removeAt(e->fonts, i);
  }
  return err;
}

int PDFPageManager_addFontPageRef(PDFFile *pdf, PDFObject *fontDict) {
  PDFPageManager *m = managerOf(pdf);
  if (m == nullptr || m->currentPage < 0) return 0;
  int32_t number, generation;
  FontEntry *e = findEntry(pdf, m, fontDict, &number, &generation);
  if (e == nullptr) return 0;
  void *page = (void *)(intptr_t)m->currentPage;
  // Each page is listed once, because removePage takes off a single occurrence and a duplicate
  // would keep the entry alive.
  if (indexOf(e->pages, page) >= 0) return 0;
  return ArrayListPtr_add(e->pages, page);
}

void PDFPageManager_removePage(PDFFile *pdf, int32_t page) {
  PDFPageManager *m = managerOf(pdf);
  if (m == nullptr) return;
  // The index moves on only past entries that stay, since a removal slides the next one into the
  // same place. With A on page 3 and B on pages 3 and 5, removing page 3 drops A at 0, then finds
  // B at 0 and keeps it for page 5.
  for (int i = 0; i < ArrayListPtr_size(m->entries);) {
    void *p = nullptr;
    ArrayListPtr_get(m->entries, i, &p);
    FontEntry *e = (FontEntry *)p;
    int at = indexOf(e->pages, (void *)(intptr_t)page);
    if (at >= 0) removeAt(e->pages, at);
    // An entry that never got a page reference is also dropped here, whichever page is being
    // removed.
    if (ArrayListPtr_size(e->pages) > 0) {
      i++;
      continue;
    }
    for (int f = 0; f < ArrayListPtr_size(e->fonts); f++) {
      void *font = nullptr;
      ArrayListPtr_get(e->fonts, f, &font);
      if (pdf->document != nullptr) Edr_undeclareEmbeddedFont(pdf->document, (Font_Embedded *)font);
    }
    PDFXrefEntry *x = PDFFile_findEntry(pdf, e->objectNumber, e->generation);
    if (x != nullptr && x->cached != nullptr) {
      // The lock flag comes off before the cached dictionary is handed to the clean-up.
      x->typeAndFlags &= (uint16_t)~PDFXref_Locked;
      PDFFile_clearXref(pdf, x->cached);
    }
    ArrayListPtr *removed = nullptr;
    if (ArrayListPtr_splice(m->entries, i, i, nullptr, &removed) == 0) {
      ArrayListPtr_destroy(&removed); // destroys the entry
    } else {
      for (int k = i; k + 1 < m->entries->count; k++) m->entries->storage[k] = m->entries->storage[k + 1];
      m->entries->count--;
      // Shifting by hand runs no destroy callback, so the entry is freed explicitly.
      entryDestroy(e);
      Error_setIgnoreErrOom();
    }
  }
}
