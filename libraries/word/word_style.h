// The style helpers the Word readers and writers share: reading a value of
// a named style across the document's style sheets, adding a style rule
// under a generated name (or reusing an equal one) and mapping Symbol and
// Wingdings text to Unicode.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_StyleRule;
struct Edr_StyleSheet;

// The value of the property type in the rules named styleName: the first
// sheet holding one answers, its last matching rule wins. *kind is the
// value code (0 when none is found, *value then unchanged); *value the
// number, 16.16 length, colour bytes (red lowest), a string copy the
// caller frees (kind 13) or the property's shared transform or column set.
int Word_Style_getStyleValue(struct Edr *document, int32_t styleName, int32_t type, uint16_t *kind,
                             uintptr_t *value);
// The same for the n-th property of the type (from 0), counted across the
// rules named styleName in sheet order.
int Word_Style_getNthStyleValue(struct Edr *document, int32_t styleName, int32_t n, int32_t type,
                                uint16_t *kind, uintptr_t *value);

// Makes a new 16-bit style name from a counter value; null when memory fails.
typedef uint16_t *(*Word_Style_NameFn)(int32_t n);

// Advances *counter, names the rule (the generator's text interned in the
// document's dictionary, or the counter itself without a generator), adds
// it to the sheet (which takes it; *rule becomes null) and returns the
// name's id. 16 when an argument is missing.
int Word_Style_addRule(struct Edr *document, struct Edr_StyleSheet *sheet, int32_t *counter,
                       Word_Style_NameFn generator, struct Edr_StyleRule **rule, int32_t *styleName);
// The name of the first rule of the sheet equal to *rule (*added 0, the
// rule left with the caller), or adds it as Word_Style_addRule (*added 1).
int Word_Style_addRuleUnique(struct Edr *document, struct Edr_StyleSheet *sheet, int32_t *counter,
                             Word_Style_NameFn generator, struct Edr_StyleRule **rule,
                             int32_t *styleName, int *added);
// The same, finding the equal rule through index (kept for this sheet
// alone; null walks the sheet).
int Word_Style_addRuleUniqueIndexed(struct Edr *document, struct Edr_StyleSheet *sheet,
                                    struct Edr_StyleRuleIndex *index, int32_t *counter,
                                    Word_Style_NameFn generator, struct Edr_StyleRule **rule,
                                    int32_t *styleName, int *added);
// When the rule's font family is exactly "Symbol" or "Wingdings", maps the
// text's characters to Unicode in place. 16 when an argument is null.
int Word_Style_filterTextByFont(const struct Edr_StyleRule *rule, uint16_t *text);
