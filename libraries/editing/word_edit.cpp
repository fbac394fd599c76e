// The Word edit context and style helpers; see word_edit.h.
#include "libraries/editing/word_edit.h"

#include "libraries/edr/edr_dict.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_sheet.h"

// The output is cleared before the document is checked, so a failure past the first test leaves
// the caller with null and not a stale pointer. The context borrows the document:
// Word_Edit_destroy frees only the context record.
int Word_Edit_create(Edr *document, Word_Edit **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (document == nullptr) return Error_MissingArgument;
  Word_Edit *context = (Word_Edit *)Pal_Mem_calloc(1, sizeof *context);
  if (context == nullptr) return Error_OutOfMemory;
  context->document = document;
  *out = context;
  return 0;
}

void Word_Edit_destroy(Word_Edit *context) { Pal_Mem_free(context); }

// Generated names already in the dictionary are passed over: the counter
// moves on until a fresh one is found, so every rule gets a name of its own.
int Word_Style_addRule(Edr *document, Edr_StyleSheet *sheet, int32_t *counter, Word_Style_NameFn generator,
                       Edr_StyleRule **rule, int32_t *styleName) {
  if (document == nullptr || sheet == nullptr || counter == nullptr || rule == nullptr || *rule == nullptr ||
      styleName == nullptr)
    return Error_MissingArgument;
  int32_t name = 0;
  for (int tries = 0;; tries++) {
    // The counter moves before it is used, so a counter of 0 yields 1 first, and it stays moved
    // when a later step fails.
    ++*counter;
    // Without a generator the number itself becomes the selector and the dictionary is not
    // consulted.
    if (generator == nullptr) {
      name = *counter;
      break;
    }
    uint16_t *text = generator(*counter);
    if (text == nullptr) return Error_OutOfMemory;
    int32_t found = 0;
    int err = Edr_Dict_findString(document, text, &found);
    // A failed lookup or an id of 0 counts as a free name. The bound keeps the loop finite: tries
    // 0 to 999 may skip a taken name, and the one after goes on to be added whatever the lookup
    // found.
    if (err == 0 && found != 0 && tries < 1000) {
      Pal_Mem_free(text);
      continue;
    }
    err = Edr_Dict_addString(document, text, &name);
    // Released before the error is tested, so both outcomes free the generated text.
    Pal_Mem_free(text);
    if (err != 0) return err;
    break;
  }
  // The rule gets its selector before it joins the sheet, and styleName is written only once both
  // steps have succeeded.
  int err = Edr_StyleRule_setStyleNameSelector(*rule, name);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, rule);
  if (err != 0) return err;
  *styleName = name;
  return 0;
}

namespace {
// Carries the wanted rule into the sheet traversal and the match's selector back out through the
// callback's data pointer.
struct EqualSearch {
  const Edr_StyleRule *rule;
  int32_t selector;
  int found;
};

// A match is reported through found and stop while the return stays 0, because the caller takes a
// nonzero traversal result as an error.
int findEqual(Edr_StyleRule *rule, int *stop, void *data) {
  EqualSearch *s = (EqualSearch *)data;
  if (Edr_StyleRule_areRulesEqual(rule, s->rule)) {
    s->selector = Edr_StyleRule_getSimpleSelector(rule);
    s->found = 1;
    *stop = 1;
  }
  return 0;
}
} // namespace

// When an equal rule exists its selector is handed back, and neither the counter nor the caller's
// rule is touched. The added flag is raised before the insertion runs, so it means something only
// together with a return of 0.
int Word_Style_addRuleUnique(Edr *document, Edr_StyleSheet *sheet, int32_t *counter, Word_Style_NameFn generator,
                             Edr_StyleRule **rule, int32_t *styleName, int *added) {
  if (added != nullptr) *added = 0;
  if (document == nullptr || sheet == nullptr || counter == nullptr || rule == nullptr || *rule == nullptr ||
      styleName == nullptr)
    return Error_MissingArgument;
  EqualSearch search = {*rule, 0, 0};
  int err = Edr_StyleSheet_traverse(document, findEqual, &search, sheet);
  if (err != 0) return err;
  if (search.found) {
    *styleName = search.selector;
    return 0;
  }
  if (added != nullptr) *added = 1;
  return Word_Style_addRule(document, sheet, counter, generator, rule, styleName);
}

// Rewrites the text in place; a rule without a font family, or with a font other than the two
// named here, leaves it as it was and returns 0.
int Word_Style_filterTextByFont(const Edr_StyleRule *rule, uint16_t *text) {
  if (rule == nullptr || text == nullptr) return Error_MissingArgument;
  const Edr_Style_Property *family = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily);
  if (family == nullptr) return 0;
  const uint16_t *name = Edr_Style_getPropertyString(family);
  if (name == nullptr) return 0;
  Uconv_Filter filter = nullptr;
  if (ustrcmpchar(name, "Symbol") == 0) filter = Uconv_filterSymbolToUnicode;
  else if (ustrcmpchar(name, "Wingdings") == 0) filter = Uconv_filterWingdingsToUnicode;
  else return 0;
  size_t length = (size_t)ustrlen(text);
  if (length == 0) return 0;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(length);
  if (bytes == nullptr) return Error_OutOfMemory;
  // Keeps the low byte of each unit as the font's character code: 0xF0B7 becomes 0xB7. The
  // separate copy lets the filter write into text without overrunning input it has yet to read.
  for (size_t i = 0; i < length; i++) bytes[i] = (uint8_t)text[i];
  size_t consumed = 0, produced = 0;
  Uconv_FilterState state = {};
  // The output limit equals the size of text in bytes, two per unit: 3 units give 6.
  int err = filter(bytes, length, text, length * 2, &consumed, &produced, &state, nullptr);
  Pal_Mem_free(bytes);
  return err;
}
