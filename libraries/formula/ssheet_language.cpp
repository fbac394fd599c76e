// The language record and the boolean words.
#include "libraries/formula/ssheet_language.h"

#include <stddef.h>

#include "libraries/formula/formula_slot.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Keeps one language record per context, holding the UTF-8 names and 16-bit copies of the false
// and true words. Initialising creates the record and registers the default names, a later
// registration swaps in another set, and finalising frees everything. The matchers recognise a
// boolean word at the start of a text, either from a caller's names or from the record.
void freeTexts(char **names, uint16_t *falseText, uint16_t *trueText) {
  for (int i = 0; i < SSheet_NameCount; i++) Pal_Mem_free(names[i]);
  Pal_Mem_free(falseText);
  Pal_Mem_free(trueText);
}

uint16_t *utf8ToUnicode(const char *text) {
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(Ustring_getLengthOfUtf8AsUnicode(text) * sizeof(uint16_t));
  if (out != nullptr) Ustring_copyUtf8ToUnicode(out, text);
  return out;
}

} // namespace

// The record stays owned by the context. Registering again keeps its address but frees its
// strings, so do not hold on to those.
SSheet_Language *SSheet_getLanguage(Kelda_Context *context) {
  return context != nullptr ? Formula_slot(context)->ssheetLanguage : nullptr;
}

int SSheet_initialise(Kelda_Context *context) {
  if (context == nullptr) return Error_MissingArgument;
  // A repeated call keeps whatever names are registered and does not restore the defaults.
  if (Formula_slot(context)->ssheetLanguage != nullptr) return 0;
  SSheet_Language *language = (SSheet_Language *)Pal_Mem_calloc(1, sizeof *language);
  if (language == nullptr) return Error_OutOfMemory;
  // Must be set before registering, which finds the record through the slot and does nothing
  // without it.
  Formula_slot(context)->ssheetLanguage = language;
  int err = SSheet_registerLocalisations(context, SSheet_functionNamesDefaults, SSheet_NameCount);
  if (err != 0) SSheet_finalise(context);
  return err;
}

void SSheet_finalise(Kelda_Context *context) {
  if (context == nullptr || Formula_slot(context)->ssheetLanguage == nullptr) return;
  SSheet_Language *language = Formula_slot(context)->ssheetLanguage;
  freeTexts(language->names, language->falseText, language->trueText);
  Pal_Mem_free(language);
  Formula_slot(context)->ssheetLanguage = nullptr;
}

int SSheet_registerLocalisations(Kelda_Context *context, const char *const *names, int count) {
  if (context == nullptr) return Error_MissingArgument;
  SSheet_Language *language = Formula_slot(context)->ssheetLanguage;
  // Checked before the names, so even null names give 0 when there is no record.
  if (language == nullptr) return 0;
  if (names == nullptr) return SSheet_Err_BadNames;
  if (count != SSheet_NameCount) return SSheet_Err_NameCount;
  for (int i = 0; i < count; i++)
    if (names[i] == nullptr || names[i][0] == '\0') return SSheet_Err_BadNames;
  // Zeroed so that a failure partway leaves null, not stray pointers, for freeTexts.
  char *copies[SSheet_NameCount] = {};
  uint16_t *falseText = utf8ToUnicode(names[SSheet_Name_False]);
  uint16_t *trueText = utf8ToUnicode(names[SSheet_Name_True]);
  int ok = falseText != nullptr && trueText != nullptr;
  for (int i = 0; ok && i < count; i++) ok = (copies[i] = Ustring_strdup(names[i])) != nullptr;
  if (!ok) {
    freeTexts(copies, falseText, trueText);
    return Error_OutOfMemory;
  }
  // The old texts go only once every copy exists, so a failed registration leaves the previous
  // language whole.
  freeTexts(language->names, language->falseText, language->trueText);
  for (int i = 0; i < count; i++) language->names[i] = copies[i];
  language->falseText = falseText;
  language->trueText = trueText;
  return 0;
}

const char *SSheet_getBooleanText(int flag, const char *const *names) {
  if (names == nullptr) return nullptr;
  return names[flag ? SSheet_Name_True : SSheet_Name_False];
}

// Matches a prefix, case included, and returns its length: with the word TRUE, the text "TRUE+1"
// gives 4 and "true" gives 0. On 0 the flag is untouched.
int SSheet_boolFromUtf8(int *flag, const char *const *names, const char *text) {
  if (flag == nullptr || names == nullptr || text == nullptr) return 0;
  for (int value = 0; value <= 1; value++) {
    const char *word = names[value ? SSheet_Name_True : SSheet_Name_False];
    if (word == nullptr) continue;
    int n = 0;
    while (word[n] != '\0' && text[n] == word[n]) n++;
    if (n > 0 && word[n] == '\0') {
      *flag = value;
      return n;
    }
  }
  return 0;
}

// Like the UTF-8 matcher but ignoring case, with the length counted in 16-bit units. False is
// tried first.
int SSheet_boolFromUnicode(int *flag, const SSheet_Language *language, const uint16_t *text) {
  if (flag == nullptr || language == nullptr || text == nullptr) return 0;
  for (int value = 0; value <= 1; value++) {
    const uint16_t *word = value ? language->trueText : language->falseText;
    if (word == nullptr) continue;
    int n = ustrlen(word);
    if (n > 0 && ustrncasecmp(text, word, (size_t)n) == 0 && ustrlen(text) >= n) {
      *flag = value;
      return n;
    }
  }
  return 0;
}
