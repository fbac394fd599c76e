// The Word style helpers; see word_style.h.
#include "libraries/word/word_style.h"
#include "libraries/fonts/font.h"

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_rule_index.h"
#include "libraries/edr/style/edr_style_sheet.h"

// Generated names already in the dictionary are passed over: the counter
// moves on until a fresh one is found, so every rule gets a name of its own.
int Word_Style_addRule(Edr *document, Edr_StyleSheet *sheet, int32_t *counter, Word_Style_NameFn generator,
                       Edr_StyleRule **rule, int32_t *styleName) {
  if (document == nullptr || sheet == nullptr || counter == nullptr || rule == nullptr || *rule == nullptr ||
      styleName == nullptr)
    return Error_MissingArgument;
  int32_t name = 0;
  // The search is bounded: after 1000 names have been passed over, the next one is used even if
  // the dictionary has it.
  for (int tries = 0;; tries++) {
    // Advanced before use, so a counter of 4 tries 5 first. It stays advanced when a later step
    // fails, and the caller has to keep it between calls.
    ++*counter;
    // Without a generator the number itself is the name, and the dictionary is neither searched
    // nor extended.
    if (generator == nullptr) {
      name = *counter;
      break;
    }
    uint16_t *text = generator(*counter);
    if (text == nullptr) return Error_OutOfMemory;
    int32_t found = 0;
    int err = Edr_Dict_findString(document, text, &found);
    if (err == 0 && found != 0 && tries < 1000) {
      Pal_Mem_free(text);
      continue;
    }
    err = Edr_Dict_addString(document, text, &name);
    Pal_Mem_free(text);
    if (err != 0) return err;
    break;
  }
  // The selector has to be set while *rule is still the caller's, since adding the rule to the
  // sheet takes it. *styleName is written only once both steps succeed.
  int err = Edr_StyleRule_setStyleNameSelector(*rule, name);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, rule);
  if (err != 0) return err;
  *styleName = name;
  return 0;
}

namespace {
// Carries the wanted rule into the sheet walk and the name of its match back out. found is kept
// apart from selector, so no selector value has to stand for "none".
struct EqualSearch {
  const Edr_StyleRule *rule;
  int32_t selector;
  int found;
};

// The result is an error code, so a match is reported through *stop and the search record while 0
// is still returned.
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

// Passes no index, which makes the search below compare rules by walking the sheet.
int Word_Style_addRuleUnique(Edr *document, Edr_StyleSheet *sheet, int32_t *counter, Word_Style_NameFn generator,
                             Edr_StyleRule **rule, int32_t *styleName, int *added) {
  return Word_Style_addRuleUniqueIndexed(document, sheet, nullptr, counter, generator, rule, styleName, added);
}

int Word_Style_addRuleUniqueIndexed(Edr *document, Edr_StyleSheet *sheet, Edr_StyleRuleIndex *index, int32_t *counter,
                                    Word_Style_NameFn generator, Edr_StyleRule **rule, int32_t *styleName,
                                    int *added) {
  // Set before the argument check, so the caller has a defined value even on failure.
  if (added != nullptr) *added = 0;
  if (document == nullptr || sheet == nullptr || counter == nullptr || rule == nullptr || *rule == nullptr ||
      styleName == nullptr)
    return Error_MissingArgument;
  EqualSearch search = {*rule, 0, 0};
  if (index != nullptr) {
    Edr_StyleRule *equal = nullptr;
    // equal points at a rule of the sheet, so its selector is copied out before the lock is
    // released.
    Edr_StyleSheet_lock(sheet);
    Edr_StyleRuleIndex_find(index, sheet, *rule, nullptr, nullptr, &equal);
    if (equal != nullptr) search = {*rule, Edr_StyleRule_getSimpleSelector(equal), 1};
    Edr_StyleSheet_unlock(sheet);
  } else {
    int err = Edr_StyleSheet_traverse(document, findEqual, &search, sheet);
    if (err != 0) return err;
  }
  // The sheet does not take the rule here: *rule is unchanged and the caller still has to dispose
  // of it.
  if (search.found) {
    *styleName = search.selector;
    return 0;
  }
  // Set before the attempt, so it reads 1 even when adding fails; check the returned error first.
  if (added != nullptr) *added = 1;
  return Word_Style_addRule(document, sheet, counter, generator, rule, styleName);
}

int Word_Style_filterTextByFont(const Edr_StyleRule *rule, uint16_t *text) {
  if (rule == nullptr || text == nullptr) return Error_MissingArgument;
  const Edr_Style_Property *family = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily);
  // A rule without a font family leaves the text unchanged and counts as success, as does a family
  // that needs no mapping.
  if (family == nullptr) return 0;
  uint16_t *name = Edr_Style_getPropertyString(family); // a copy
  if (name == nullptr) return Error_OutOfMemory;
  Uconv_Filter filter = nullptr;
  const uint32_t symbols = Font_symbolFamilyOfWide(name);
  if (symbols == 2) filter = Uconv_filterSymbolToUnicode;
  else if (symbols == 4) filter = Uconv_filterWingdingsToUnicode;
  Pal_Mem_free(name);
  if (filter == nullptr) return 0;
  size_t length = (size_t)ustrlen(text);
  if (length == 0) return 0;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(length);
  if (bytes == nullptr) return Error_OutOfMemory;
  // The filter takes bytes and writes its result over text, so the input is copied aside first.
  // Only the low byte of each character is kept: 0xF0B7 and 0x00B7 both become 0xB7.
  for (size_t i = 0; i < length; i++) bytes[i] = (uint8_t)text[i];
  size_t consumed = 0, produced = 0;
  Uconv_FilterState state = {};
  // The output room is given in bytes, two for each input character, so the result can't outgrow
  // the characters already there.
  int err = filter(bytes, length, text, length * 2, &consumed, &produced, &state, nullptr);
  Pal_Mem_free(bytes);
  return err;
}

/* ---- reading values by style name ------------------------------------------------------------ */

namespace {

// The value of one property by its kind: numbers, lengths and packed
// colour bytes as they are, a copy of a string, the shared pointer of a
// transform or column set; a keyword has its kind only.
int readValue(const Edr_Style_Property *p, uint16_t *kind, uintptr_t *value) {
  uint16_t code = Edr_Style_getPropertyValue(p);
  *kind = code;
  switch (code) {
  // Passing through uint32_t keeps a negative number from filling the upper half of a 64-bit
  // value: -1 is returned as 0xFFFFFFFF.
  case 1: *value = (uintptr_t)(uint32_t)Edr_Style_getPropertyNumber(p); break;
  case 2: *value = (uintptr_t)(uint32_t)Edr_Style_getPropertyLength(p); break;
  case 9: {
    const uint8_t *c = Edr_Style_getPropertyColor(p);
    // Bytes 0x11, 0x22, 0x33, 0xFF become 0xFF332211. Without colour bytes *value keeps its old
    // content although the kind is set.
    if (c != nullptr) *value = (uintptr_t)((uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | (uint32_t)c[3] << 24);
    break;
  }
  case 13: {
    uint16_t *copy = Edr_Style_getPropertyString(p); // already the caller's copy
    if (copy == nullptr) return Error_OutOfMemory;
    *value = (uintptr_t)copy;
    break;
  }
  case 16: case 21: *value = (uintptr_t)p->value.p; break; // the shared transform or column set
  default: break;
  }
  return 0;
}

// One record serves the whole search: seen keeps counting from rule to rule and sheet to sheet,
// which makes n an index over all of them.
struct NthSearch {
  int32_t type;
  int32_t n, seen;
  uint16_t *kind;
  uintptr_t *value;
  int found, err;
};

int visitNth(Edr_Style_Property *p, int, void *data, int *stop) {
  NthSearch *s = (NthSearch *)data;
  if (Edr_Style_getPropertyType(p) != s->type) return 0;
  // seen counts the properties of the type met earlier. For n = 1 the first is passed with seen at
  // 0 and the second is taken.
  if (s->seen++ != s->n) return 0;
  s->err = readValue(p, s->kind, s->value);
  // Set even when reading the value failed, so the walk ends there and err reaches the caller.
  s->found = 1;
  *stop = 1;
  return 0;
}

} // namespace

int Word_Style_getStyleValue(Edr *document, int32_t styleName, int32_t type, uint16_t *kind, uintptr_t *value) {
  if (kind != nullptr) *kind = 0;
  if (document == nullptr || kind == nullptr || value == nullptr) return Error_MissingArgument;
  Edr_StyleSheet *sheet = nullptr;
  int err = Edr_getStyleSheet(document, nullptr, &sheet);
  while (err == 0 && sheet != nullptr) {
    // Reset for each sheet. Rules within a sheet are all visited, since a later one overrides, but
    // the first sheet with a match ends the search.
    const Edr_Style_Property *match = nullptr;
    Edr_StyleSheet_lock(sheet);
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
      if (Edr_StyleRule_getSimpleSelector(r) != styleName) continue;
      const Edr_Style_Property *p = Edr_StyleRule_getProperty(r, type);
      if (p != nullptr) match = p; // the sheet's last matching rule wins
    }
    // match points into the sheet, so the value is read before the lock is released.
    if (match != nullptr) err = readValue(match, kind, value);
    Edr_StyleSheet_unlock(sheet);
    Edr_StyleSheet *next = nullptr;
    // The next sheet is looked up from the current one, so this must come before sheet is
    // destroyed. Each sheet obtained is destroyed once, also when the loop is left on a match.
    if (match == nullptr && err == 0) err = Edr_getStyleSheet(document, sheet, &next);
    Edr_StyleSheet_destroy(sheet);
    if (match != nullptr) break;
    sheet = next;
  }
  return err;
}

int Word_Style_getNthStyleValue(Edr *document, int32_t styleName, int32_t n, int32_t type, uint16_t *kind,
                                uintptr_t *value) {
  if (kind != nullptr) *kind = 0;
  if (document == nullptr || kind == nullptr || value == nullptr) return Error_MissingArgument;
  NthSearch search = {type, n, 0, kind, value, 0, 0};
  Edr_StyleSheet *sheet = nullptr;
  int err = Edr_getStyleSheet(document, nullptr, &sheet);
  while (err == 0 && sheet != nullptr && !search.found) {
    Edr_StyleSheet_lock(sheet);
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr && !search.found;
         r = Edr_StyleSheet_nextRule(sheet, r)) {
      if (Edr_StyleRule_getSimpleSelector(r) != styleName) continue;
      int walked = Edr_StyleRule_foreachProperty(r, visitNth, &search);
      if (walked == 1) Error_setIgnoreErrOom();
    }
    Edr_StyleSheet_unlock(sheet);
    Edr_StyleSheet *next = nullptr;
    if (!search.found) err = Edr_getStyleSheet(document, sheet, &next);
    Edr_StyleSheet_destroy(sheet);
    sheet = next;
  }
  if (sheet != nullptr) Edr_StyleSheet_destroy(sheet);
  // A failure to fetch a sheet takes precedence; otherwise the result of reading the value is
  // returned, which is 0 when nothing was found.
  return err != 0 ? err : search.err;
}
