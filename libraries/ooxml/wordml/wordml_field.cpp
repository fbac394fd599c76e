// Fields of WordprocessingML story parts.
#include "libraries/ooxml/wordml/wordml_field.h"
#include "libraries/ooxml/wordml/wordml_records.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/styles/edr_style_values.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Letters of the instruction: ASCII letters and every byte of a multi-byte
// UTF-8 character.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (unsigned char)c >= 0x80; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

const char *skipSpaces(const char *s) {
  while (*s != 0 && isSpace(*s)) s++;
  return s;
}

// A new string of the pieces joined ("" for null pieces); null on failure.
char *join(const char *a, size_t an, const char *b, size_t bn, const char *c, size_t cn) {
  // The pieces come as pointer and length because they can lie inside a longer instruction and
  // have no terminator of their own; the extra byte is for the one written at the end. A null
  // piece must come with length 0, which keeps it out of memcpy.
  char *out = (char *)Pal_Mem_malloc(an + bn + cn + 1);
  if (out == nullptr) return nullptr;
  if (an != 0) memcpy(out, a, an);
  if (bn != 0) memcpy(out + an, b, bn);
  if (cn != 0) memcpy(out + an + bn, c, cn);
  out[an + bn + cn] = 0;
  return out;
}

// The text as a URL; 1 on memory exhaustion, 0 with no URL for an empty text.
int urlOf(char *text, Url **url) {
  *url = nullptr;
  // Takes over text, so callers can pass the result of join straight in: null here means that join
  // ran out of memory, and otherwise text is freed below whether or not a URL came of it.
  if (text == nullptr) return Error_OutOfMemory;
  if (text[0] != 0) *url = Url_createFromUtf8(text);
  int err = text[0] != 0 && *url == nullptr ? Error_OutOfMemory : 0;
  Pal_Mem_free(text);
  return err;
}

} // namespace

void Field_initialise(Field *f, int type) {
  memset(f, 0, sizeof *f);
  RunPr_initialise(&f->rPr);
  f->state = Field_State_None;
  f->type = type;
}

int Field_finalise(Field *f) {
  if (f == nullptr) return 0;
  Url_destroy(f->url);
  RunPr_finalise(&f->rPr);
  Pal_Mem_free(f->instruction);
  XmlTree_destroy((XmlTree *)f->ffData);
  for (void *run : f->codeRuns) Wordml_Run_destroy(run, nullptr, 0);
  // The reset leaves null pointers behind, so the record can be finalised again or reused. Its
  // type becomes Field_Type_Other, whatever it was before.
  Field_initialise(f, Field_Type_Other);
  return 0;
}

void Field_destroy(Field *f) {
  if (f == nullptr) return;
  Field_finalise(f);
  // Field_finalise ends by initialising rPr afresh, so that new state is finalised too before the
  // memory goes.
  RunPr_finalise(&f->rPr);
  Pal_Mem_free(f);
}

int Field_copy(const Field *f, Field **copy) {
  *copy = nullptr;
  if (f == nullptr) return Error_MissingArgument;
  Field *c = (Field *)Pal_Mem_malloc(sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  // Comes before the copying, so that an owned pointer not yet reached is null and Field_destroy
  // can clean up after a failure at any step below.
  Field_initialise(c, f->type);
  c->state = f->state;
  c->phase = f->phase;
  c->resultRuns = f->resultRuns;
  int err = RunPr_applyTo(&f->rPr, &c->rPr);
  if (err == 0 && f->instruction != nullptr) {
    c->instruction = join(f->instruction, f->length, nullptr, 0, nullptr, 0);
    c->length = f->length;
    if (c->instruction == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0 && f->url != nullptr) {
    c->url = Url_copy(f->url);
    if (c->url == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) err = XmlTree_clone((XmlTree *)f->ffData, (XmlTree **)&c->ffData);
  if (err != 0) {
    Field_destroy(c);
    return err;
  }
  *copy = c;
  return 0;
}

const char *Field_Instr_parseType(const char *text, const char **start, size_t *length) {
  *start = nullptr;
  *length = 0;
  // For " PAGE \* roman" the start is the P, the length 4, and the returned position the blank
  // before the backslash, from where the next scanner goes on.
  const char *s = skipSpaces(text);
  if (!isLetter(*s)) return s;
  *start = s;
  while (isLetter(*s)) s++;
  *length = (size_t)(s - *start);
  return s;
}

int Field_Instr_getType(const char *text) {
  if (text == nullptr) return Field_Type_Other;
  const char *word = nullptr;
  size_t n = 0;
  Field_Instr_parseType(text, &word, &n);
  if (word == nullptr) return Field_Type_Other;
  static const struct {
    const char *name;
    int type;
  } names[] = {{"PAGE", Field_Type_Page}, {"PAGEREF", Field_Type_PageRef}, {"REF", Field_Type_Ref},
               {"HYPERLINK", Field_Type_Hyperlink}};
  for (const auto &k : names) {
    // The whole word must be used up for a match. "PAGEREF" stops at i = 4 against PAGE, whose
    // name ends there while n is 7, and matches the next entry; a shortened word such as "hyper"
    // matches HYPERLINK.
    size_t i = 0;
    while (i < n && k.name[i] != 0 && lower(word[i]) == lower(k.name[i])) i++;
    if (i == n) return k.type;
  }
  return Field_Type_Other;
}

const char *Field_Instr_parseArgument(const char *text, const char **start, size_t *length) {
  *start = nullptr;
  *length = 0;
  const char *s = skipSpaces(text);
  // One backslash opens a switch, so no argument is taken and the position stays on it for
  // Field_Instr_parseSwitch. Two backslashes, as at the front of a network path, begin a bare
  // argument.
  if (*s == 0 || (s[0] == '\\' && s[1] != '\\')) return s;
  if (*s == '"') {
    // A backslash takes the next character with it, so an escaped quote does not end the argument:
    // "a\"b" gives the four characters a\"b. Empty quotes leave *start null but are still passed
    // over, and a missing closing quote ends the argument at the end of the text.
    const char *b = ++s;
    while (*s != 0 && *s != '"') s += s[0] == '\\' && s[1] != 0 ? 2 : 1;
    if (s > b) *start = b, *length = (size_t)(s - b);
    return *s == '"' ? s + 1 : s;
  }
  const char *b = s;
  while (*s != 0 && *s != ' ') s++;
  *start = b;
  *length = (size_t)(s - b);
  return s;
}

const char *Field_Instr_parseSwitch(const char *text, const char **start, size_t *length) {
  *start = nullptr;
  *length = 0;
  const char *s = skipSpaces(text);
  if (*s != '\\') return s;
  *start = s++;
  // "\h" gives length 2 and "\*" length 1, since a star is not a letter. Callers that want a
  // one-letter switch therefore test for length 2.
  for (int k = 0; k < 2 && (isLetter(*s) || *s == '!'); k++) s++;
  *length = (size_t)(s - *start);
  return s;
}

const char *Field_Instr_parseGfArgument(const char *text, const char **switchStart, size_t *switchLength,
                                        const char **argStart, size_t *argLength) {
  *switchStart = *argStart = nullptr;
  *switchLength = *argLength = 0;
  const char *s = skipSpaces(text);
  if (s[0] != '\\' || s[1] != '*') return s;
  *switchStart = s;
  *switchLength = 2;
  return Field_Instr_parseArgument(s + 2, argStart, argLength);
}

uint16_t Field_Instr_pageFormat(const char *instruction) {
  if (instruction == nullptr) return 0;
  static const struct {
    const char *name;
    uint16_t format;
  } formats[] = {{"ALPHABETIC", Edr_StyleV_UpperAlpha}, {"alphabetic", Edr_StyleV_LowerAlpha},
                 {"ROMAN", Edr_StyleV_UpperRoman},      {"roman", Edr_StyleV_LowerRoman},
                 {"arabic", Edr_StyleV_Decimal},        {"ArabicDash", Edr_StyleV_Decimal}};
  const char *word = nullptr;
  size_t n = 0;
  const char *s = Field_Instr_parseType(instruction, &word, &n);
  for (;;) {
    const char *sw = nullptr, *arg = nullptr;
    size_t swn = 0, argn = 0;
    s = Field_Instr_parseGfArgument(s, &sw, &swn, &arg, &argn);
    // Both a different switch and the end of the text come back as a null switch, so the loop is
    // certain to end.
    if (sw == nullptr) return 0; // the first other switch ends the scan
    if (arg == nullptr) continue;
    // Case matters and a shortened name is enough: "roman" gives LowerRoman, "ROMAN" UpperRoman,
    // and "a" the first entry it begins, alphabetic. An unknown name such as MERGEFORMAT matches
    // nothing, and the loop goes on to the next switch.
    for (const auto &f : formats)
      if (strncmp(arg, f.name, argn) == 0 && argn <= strlen(f.name)) return f.format;
  }
}

int Field_Instr_url(const char *instruction, int type, Url **url) {
  *url = nullptr;
  if (instruction == nullptr) return 0;
  const char *word = nullptr, *arg = nullptr, *sw = nullptr;
  size_t n = 0, argn = 0, swn = 0;
  const char *s = Field_Instr_parseType(instruction, &word, &n);
  switch (type) {
  case Field_Type_Hyperlink: {
    s = Field_Instr_parseArgument(s, &arg, &argn);
    s = Field_Instr_parseSwitch(s, &sw, &swn);
    const char *bookmark = nullptr;
    size_t bn = 0;
    // Only the switch right after the address is looked at. With \l and a bookmark, "a.docx" and
    // "top" join to "a.docx#top"; without an address arg is null with length 0, and the result is
    // "#top".
    if (sw != nullptr && swn == 2 && sw[1] == 'l') Field_Instr_parseArgument(s, &bookmark, &bn);
    if (bookmark != nullptr) return urlOf(join(arg, argn, "#", 1, bookmark, bn), url);
    return arg != nullptr ? urlOf(join(arg, argn, nullptr, 0, nullptr, 0), url) : 0;
  }
  case Field_Type_PageRef:
    Field_Instr_parseArgument(s, &arg, &argn);
    return arg != nullptr ? urlOf(join("#", 1, arg, argn, nullptr, 0), url) : 0;
  case Field_Type_Ref: {
    s = Field_Instr_parseArgument(s, &arg, &argn);
    if (arg == nullptr) return 0;
    // Walks the switches after the bookmark until \h, which makes the reference a link. \d is
    // stepped over together with its argument, so REF b1 \d "-" \h gives "#b1"; another switch, or
    // the end, leaves *url null and returns 0.
    for (;;) {
      s = Field_Instr_parseSwitch(s, &sw, &swn);
      if (sw == nullptr || swn != 2) return 0;
      if (sw[1] == 'h') return urlOf(join("#", 1, arg, argn, nullptr, 0), url);
      if (sw[1] != 'd') return 0;
      const char *skipped = nullptr;
      size_t skippedn = 0;
      s = Field_Instr_parseArgument(s, &skipped, &skippedn);
    }
  }
  default: return 0;
  }
}
