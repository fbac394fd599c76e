// Headers and footers: each section's header and footer parts become
// master-page groups, numbered across the document, and the section's rule
// names which master page serves even, odd and first pages.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/section_pr.h"
#include "libraries/ooxml/wordml/wordml_shared.h"

struct Edr_Object;
struct Edr_StyleRule;

// Master pages made in one document at most; later sections make none.
enum { HeaderFooter_MaxMasterPages = 1000 };

typedef struct HeaderFooter {
  Wordml_Context *context;
  int32_t next;               // the next master-page number
  struct Edr_Object *current; // the master page being read (claimed)
  int reading;                // a header or footer part is being parsed
  const struct SectionPr *section; // the section whose parts are being read, or null
  char saidMissing[64];       // the relationship id of the last part said to be missing
} HeaderFooter;

int HeaderFooter_create(Wordml_Context *context, HeaderFooter **out);
void HeaderFooter_destroy(HeaderFooter *record);
// Reads the section's header and footer parts into new master pages and
// adds their numbers to the section group's rule. The last argument has no
// effect.
int HeaderFooter_createMasterPages(HeaderFooter *record, struct Edr_Object *section, const SectionPr *sectPr,
                                   int unused);
int createHeaderOrFooter(Wordml_Context *context, int32_t number, int isFooter, const SectionPr *sectPr,
                         struct Edr_Object **group);
// Adds the six numbers (0 left out) as number properties in slot order.
int HeaderFooter_createStyles(struct Edr_StyleRule *rule, const int32_t *numbers);
// A style-sheet walk's callback: stops at the first rule whose page-number
// property has no format yet and gives its selector in *(int32_t *)key.
int StyleSheet_Cb_findUnknownPageFormatRule(struct Edr_StyleRule *rule, int *stop, void *key);
