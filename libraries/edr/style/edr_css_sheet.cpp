// The CSS style-sheet grammar: rulesets with selector groups, "@media",
// "@page" and "@font-face" blocks, "@import" and "@charset", with the CSS 2
// error recovery (anything not understood is skipped to the end of its
// statement or block).
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/edr/style/edr_css_sheet_internal.h"
#include "libraries/styles/css_internal.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Turns style-sheet text into rules of an Edr_StyleSheet, deciding on the lexer's current token
// and then advancing it. parseStylesheet takes imports first, then loops over the other
// statements; ruleset collects a selector group in p->selectors, reads the declarations into one
// temporary rule and adds a rule per usable selector. Lexer modes must be switched before the
// token they affect is read. An error stored in p->lexer.error ends the loops and becomes the
// result, while GaveUp only makes the caller skip one statement.
enum { MaxClasses = 8, MaxComponents = 9 };
// SelNone and SelInvalid make ruleset give up the whole group; SelUnsupported drops just the one
// selector and lets the rest of the group stand.
enum { SelNone, SelInvalid, SelUnsupported, SelUsable };

int kind(const CssParseParams *p) { return p->lexer.kind; }
// Selectors are stepped through with nextRaw, because whitespace between two simple selectors
// separates them and parseSelector has to see it.
void nextRaw(CssParseParams *p) { Css_LexNextToken(&p->lexer, 0); }
void next(CssParseParams *p) { Css_LexNextToken(&p->lexer, 1); }
int skipWs(CssParseParams *p) {
  int saw = 0;
  while (kind(p) == Css_Token_Whitespace) {
    saw = 1;
    nextRaw(p);
  }
  return saw;
}

// Passes a statement: up to and including a ";" outside blocks or the "}"
// that closes its block; stops before a "}" that closes an enclosing block.
void skipStatement(CssParseParams *p, int depth) {
  // depth counts the blocks already entered. From 0, "a{b;c}" rises to 1 at "{", ignores the ";"
  // there, and ends after "}" brings it back to 0.
  for (int k = kind(p); k != 0; k = kind(p)) {
    if (k == ';' && depth == 0) {
      next(p);
      return;
    }
    if (k == '{') depth++;
    if (k == '}') {
      if (depth == 0) return;
      if (--depth == 0) {
        next(p);
        return;
      }
    }
    next(p);
  }
}

// Only s is lowered, and only in ASCII, so a must be given in lower case. Both must end together:
// "li" does not match "link".
int lowerEquals(const Css_String *s, const char *a) {
  const uint16_t *u = s->begin;
  size_t n = Css_stringLength(s), i = 0;
  for (; i < n && a[i] != 0; i++) {
    unsigned c = u[i];
    if (c >= 'A' && c <= 'Z') c += 32;
    if (c != (unsigned char)a[i]) return 0;
  }
  return i == n && a[i] == 0;
}

// Each name has its own bit, stored beside the component's key in pseudoClasses.
const struct {
  const char *name;
  uint32_t bit;
} pseudoMap[] = {{"link", 0x8},          {"active", 0x40},      {"hover", 0x20},       {"visited", 0x10},
                 {"focus", 0x80},        {"first-child", 0x1},  {"first-line", 0x2},   {"first-letter", 0x4},
                 {"lang", 0x100},        {"before", 0x200},     {"after", 0x400}};

// Interns prefix + text; 0 and *id, or the dictionary's error.
int intern(CssParseParams *p, char prefix, const Css_String *text, int32_t *id) {
  size_t n = Css_stringLength(text);
  // The longest text plus a prefix takes 4097 units and fits buf. Longer names give 8, which costs
  // only the statement, since just error 1 is stored in the lexer.
  if (n > 4096) return 8;
  uint16_t buf[4098];
  size_t k = 0;
  if (prefix != 0) buf[k++] = (uint16_t)prefix;
  for (size_t i = 0; i < n; i++) buf[k++] = text->begin[i];
  return Edr_Dict_addStringLen(p->document, buf, k, id);
}

// One simple selector: *key, *pseudo and the specificity it adds.
int parseSimpleSelector(CssParseParams *p, int32_t *key, uint32_t *pseudo, int32_t *specificity) {
  // Specificity adds 1 for an element, 10 for a class or pseudo and 100 for an id: "p.note#x"
  // gives 1 + 10 + 100 = 111.
  int32_t element = 0, classes[MaxClasses + 1], id = 0;
  int classCount = 0, ids = 0, parts = 0, star = 0, unsupported = 0, err = 0;
  *pseudo = 0;
  *key = 0;
  int32_t spec = 0;
  if (kind(p) == '*') {
    star = 1;
    parts++;
    nextRaw(p);
  } else if (kind(p) == Css_Token_Ident) {
    err = intern(p, 0, &p->lexer.text, &element);
    spec += 1;
    parts++;
    nextRaw(p);
  }
  for (;;) {
    if (err != 0) break;
    int k = kind(p);
    if (k == Css_Token_Hash) {
      ids++;
      if (ids == 1) err = intern(p, 0, &p->lexer.text, &id);
      spec += 100;
      parts++;
      nextRaw(p);
    } else if (k == '.') {
      nextRaw(p);
      if (kind(p) != Css_Token_Ident) return SelInvalid;
      int32_t c = 0;
      // The "." prefix keeps a class apart from an element or id of the same name in the
      // dictionary.
      err = intern(p, '.', &p->lexer.text, &c);
      int dup = 0;
      // A repeated class is stored once but still counts: ".a.a" has one name and specificity 20.
      for (int i = 0; i < classCount; i++) dup |= classes[i] == c;
      // Classes beyond the eighth are dropped; the scratch never overflows.
      if (!dup && classCount < MaxClasses) classes[classCount++] = c;
      spec += 10;
      parts++;
      nextRaw(p);
    } else if (k == '[') {
      nextRaw(p);
      skipWs(p);
      if (kind(p) != Css_Token_Ident) {
        while (kind(p) != 0 && kind(p) != ']') nextRaw(p);
        if (kind(p) == ']') nextRaw(p);
        return SelInvalid;
      }
      int isClass = lowerEquals(&p->lexer.text, "class");
      int hasValue = 0;
      nextRaw(p);
      skipWs(p);
      while (kind(p) == '=' || kind(p) == Css_Token_Includes || kind(p) == Css_Token_DashMatch) {
        nextRaw(p);
        skipWs(p);
        if (kind(p) != Css_Token_Ident && kind(p) != Css_Token_String) break;
        hasValue = 1;
        nextRaw(p);
        skipWs(p);
      }
      if (kind(p) != ']') {
        while (kind(p) != 0 && kind(p) != ']') nextRaw(p);
        if (kind(p) == ']') nextRaw(p);
        return SelInvalid;
      }
      nextRaw(p);
      // "[class]" after a class, as in ".a[class]", demands nothing more and is accepted without
      // adding specificity. Other attribute tests make the selector unsupported, but it is read to
      // its end so the group can go on.
      if (!(isClass && !hasValue && classCount > 0)) unsupported = 1;
      parts++;
    } else if (k == ':') {
      nextRaw(p);
      if (kind(p) == Css_Token_Ident) {
        uint32_t bit = 0;
        for (const auto &m : pseudoMap)
          if (lowerEquals(&p->lexer.text, m.name)) bit = m.bit;
        // One component carries one pseudo: "a:link:hover" is unsupported, as is an unknown name.
        if (bit == 0 || *pseudo != 0) unsupported = 1;
        else {
          *pseudo = bit;
          spec += 10;
        }
        nextRaw(p);
      } else if (kind(p) == Css_Token_Function) {
        unsupported = 1;
        while (kind(p) != 0 && kind(p) != ')') nextRaw(p);
        if (kind(p) == ')') nextRaw(p);
      } else {
        return SelInvalid;
      }
      parts++;
    } else {
      break;
    }
  }
  if (err != 0) {
    // Only a memory failure stops the sheet; other dictionary errors just make this selector
    // invalid.
    if (err == 1) p->lexer.error = 1;
    return SelInvalid;
  }
  // With no parts nothing was consumed, so parseSelector can tell an empty selector from one that
  // breaks off after a combinator.
  if (parts == 0 || ids > 1) return SelNone;
  if (unsupported) return SelUnsupported;
  int32_t names[MaxClasses + 1];
  int n = 0;
  for (int i = 0; i < classCount; i++) names[n++] = classes[i];
  if (id != 0) names[n++] = id;
  // Both "*" and a bare ":hover" arrive here with no names and share the key "*"; ":hover" differs
  // by its pseudo bit 0x20 and specificity 10.
  if (element == 0 && n == 0) {
    static const uint16_t universal[] = {'*'};
    err = Edr_Dict_addStringLen(p->document, universal, 1, key);
  } else if (element != 0 && n + 1 > 8) {
    // The element takes one of the eight places, which leaves seven for classes and id.
    n = 7; // the key holds eight names at most
    err = Edr_Style_makeSelectorKey(p->document, element, names, n, 1, key);
  } else {
    err = Edr_Style_makeSelectorKey(p->document, element, names, n > 8 ? 8 : n, 1, key);
  }
  (void)star;
  if (err != 0) {
    if (err == 1) p->lexer.error = 1;
    return SelInvalid;
  }
  *specificity += spec;
  return SelUsable;
}

void addComponent(Css_SelectorEntry *e, int32_t value, uint32_t pseudo) {
  // Combinators take places too, so "a > b" uses three of the nine. The 0 written after the last
  // component needs one element beyond MaxComponents in the array.
  if (e->count >= MaxComponents) return; // further components are dropped
  e->components[e->count] = value;
  e->pseudoClasses[e->count] = pseudo;
  e->count++;
  e->components[e->count] = 0;
}

int parseSelector(CssParseParams *p, Css_SelectorEntry *e) {
  *e = Css_SelectorEntry{};
  int unsupported = 0, simple = 0;
  skipWs(p);
  for (;;) {
    int32_t key = 0;
    uint32_t pseudo = 0;
    int r = parseSimpleSelector(p, &key, &pseudo, &e->specificity);
    if (r == SelInvalid) return SelInvalid;
    // Nothing after a combinator, as in "a + {", is invalid; nothing at the very start is SelNone.
    if (r == SelNone) return simple == 0 ? SelNone : SelInvalid;
    simple++;
    if (r == SelUnsupported) unsupported = 1;
    else addComponent(e, key, pseudo);
    int spaced = skipWs(p);
    int k = kind(p);
    if (k == '+' || k == '>') {
      addComponent(e, k == '+' ? Edr_Selector_AdjacentSibling : Edr_Selector_Child, 0);
      // A ">" in any selector of the group keeps the whole ruleset out of the sheet: its block is
      // still parsed, but ruleset adds no rule from it.
      if (k == '>') p->ruleUsable = 0;
      nextRaw(p);
      skipWs(p);
      continue;
    }
    // Tested before the spacing, so the blank in "h1 {" is not taken for the start of another
    // simple selector.
    if (k == ',' || k == '{' || k == 0) break;
    if (!spaced) return SelInvalid;
  }
  if (unsupported) {
    *e = Css_SelectorEntry{};
    return SelUnsupported;
  }
  return SelUsable;
}

// The entry being filled, growing the array by 10.
Css_SelectorEntry *entry(CssParseParams *p, int index) {
  // Growing may move the array, so entry pointers taken earlier must not be used after this call.
  // On failure p->selectors still holds the old array.
  if (index >= p->selectorCapacity) {
    int capacity = p->selectorCapacity + 10;
    Css_SelectorEntry *grown =
        (Css_SelectorEntry *)Pal_Mem_realloc(p->selectors, (size_t)capacity * sizeof(Css_SelectorEntry));
    if (grown == nullptr) {
      p->lexer.error = 1;
      return nullptr;
    }
    p->selectors = grown;
    p->selectorCapacity = capacity;
  }
  return &p->selectors[index];
}

// A ruleset: 0 when read (or skipped as a whole block), GaveUp when the
// caller is to skip the statement, else the error.
enum { GaveUp = -1 };
int ruleset(CssParseParams *p) {
  Css_SelectorEntry *e = entry(p, 0);
  if (e == nullptr) return 1;
  int r = parseSelector(p, e);
  if (r == SelNone || r == SelInvalid) return GaveUp;
  int last = r;
  p->selectorCount = 0;
  while (kind(p) == ',') {
    // The count moves on only past a usable selector. In "a, b:foo, c" the unsupported "b:foo"
    // sits at index 1, "c" overwrites it there, and the count ends at 2.
    if (last == SelUsable) p->selectorCount++;
    nextRaw(p);
    e = entry(p, p->selectorCount);
    if (e == nullptr) return 1;
    last = parseSelector(p, e);
    if (last == SelInvalid || last == SelNone) return GaveUp;
  }
  if (last == SelUsable) p->selectorCount++;
  if (kind(p) != '{') return GaveUp;
  // Selector mode goes off before the token after "{" is read, as that token already belongs to a
  // declaration. For the same reason it is back on before the token after "}" is read.
  p->lexer.selectorMode = 0;
  next(p);
  Edr_StyleRule *temp = nullptr;
  if (Edr_StyleRule_create(&temp) != 0) {
    p->lexer.error = 1;
    return 1;
  }
  // Css_parseDeclarationList works on p->rule, so the declarations are parsed once and then added
  // to the rule of each selector.
  p->rule = temp;
  int err = Css_parseDeclarationList(p);
  p->lexer.selectorMode = 1;
  if (err == 0 && kind(p) == '}') {
    // A block that changed nothing, or one ruled out by media or ">", leaves the sheet as it was.
    if (p->ruleUsable && p->changed) {
      for (int i = 0; i < p->selectorCount && err == 0; i++) {
        Css_SelectorEntry *s = &p->selectors[i];
        if (s->count == 0) continue;
        // Each selector needs its own rule because specificity belongs to the rule: "h1, #x" gives
        // one with 1 and one with 100.
        Edr_StyleRule *rule = nullptr;
        err = Edr_StyleRule_create(&rule);
        if (err == 0) err = Edr_StyleRule_addRule(rule, temp);
        for (int c = 0; c < s->count && err == 0; c++)
          err = Edr_StyleRule_addSelector(rule, s->components[c], s->pseudoClasses[c], 0);
        if (err == 0) {
          Edr_StyleRule_setSpecificity(rule, s->specificity);
          err = Edr_StyleSheet_addRule(p->sheet, &rule);
        }
        if (err != 0) Edr_StyleRule_destroy(rule);
      }
    }
    next(p);
  } else if (err == 0) {
    // The block's "{" is already consumed, hence the starting depth of 1.
    skipStatement(p, 1);
  }
  Edr_StyleRule_destroy(temp);
  p->rule = nullptr;
  p->changed = 0;
  // Reset for the next ruleset, which is why the "@media" loop sets ruleUsable again before each
  // call.
  p->ruleUsable = 1;
  // Storing the error is what stops the loops in parseStylesheet.
  if (err != 0) p->lexer.error = err;
  return err;
}

// A block of declarations parsed into a rule that is thrown away.
void discardBlock(CssParseParams *p) {
  while (kind(p) != 0 && kind(p) != '{' && kind(p) != ';') next(p);
  // A ";" or the end of the text came before any block, so only the statement is passed.
  if (kind(p) != '{') {
    skipStatement(p, 0);
    return;
  }
  p->lexer.selectorMode = 0;
  // The block is parsed rather than skipped by braces, with p->rule set to a temporary rule so
  // that nothing reaches the sheet.
  next(p);
  Edr_StyleRule *temp = nullptr;
  if (Edr_StyleRule_create(&temp) != 0) {
    p->lexer.error = 1;
    return;
  }
  p->rule = temp;
  // The rule goes, but memory that ran out while it was read stops the
  // sheet as it does for a kept rule.
  int err = Css_parseDeclarationList(p);
  if (err != 0) p->lexer.error = err;
  p->lexer.selectorMode = 1;
  if (kind(p) == '}') next(p);
  else skipStatement(p, 1);
  Edr_StyleRule_destroy(temp);
  p->rule = nullptr;
}

// Media names separated by ","; *applicable when all or screen is named.
// Returns the number of names.
int parseMediaList(CssParseParams *p, int *applicable, int *malformed = nullptr) {
  int count = 0;
  *applicable = 0;
  if (malformed != nullptr) *malformed = 0;
  while (kind(p) == Css_Token_Ident) {
    count++;
    if (lowerEquals(&p->lexer.text, "all") || lowerEquals(&p->lexer.text, "screen")) *applicable = 1;
    next(p);
    if (kind(p) != ',') break;
    next(p);
    // A comma with no name after it, as in "screen,", is malformed. Only css_checkMedia asks for
    // this; imports and "@media" accept the list.
    if (kind(p) != Css_Token_Ident && malformed != nullptr) *malformed = 1;
  }
  return count;
}

void passSeparators(CssParseParams *p) {
  while (kind(p) == Css_Token_Cdo || kind(p) == Css_Token_Cdc || kind(p) == Css_Token_Whitespace) next(p);
}

int parseStylesheet(CssParseParams *p) {
  next(p);
  // "@charset" is recognised only as the very first token, and has no effect here because the text
  // is already decoded.
  if (kind(p) == Css_Token_Charset) skipStatement(p, 0);
  passSeparators(p);
  // Imports count only ahead of other statements. A later one reaches ruleset, which finds no
  // selector and gives up, so it is skipped.
  while (kind(p) == Css_Token_Import && !p->lexer.error) {
    // The mode covers just the one token after "@import", letting an unquoted address be read
    // whole; the media list must be read normally.
    p->lexer.bareUrlMode = 1;
    next(p);
    p->lexer.bareUrlMode = 0;
    int k = kind(p);
    if (k != Css_Token_Uri && k != Css_Token_String && k != Css_Token_BareUrl) {
      skipStatement(p, 0);
      break;
    }
    Css_Token url;
    // The next token would replace the lexer's text, so the address is moved out. From here each
    // path must clean up url.text.
    Css_tokenMove(&url, &p->lexer);
    next(p);
    int applicable = 0;
    int listed = parseMediaList(p, &applicable);
    int err = 0;
    if (kind(p) != ';') {
      Css_stringCleanup(&url.text);
      skipStatement(p, 0);
      break;
    }
    int blank = 1;
    for (const uint16_t *u = url.text.begin; u < url.text.end; u++)
      if (*u != ' ' && *u != '\t' && *u != '\n' && *u != '\r' && *u != '\f') blank = 0;
    // No media list means all media: "@import 'a.css';" is read, while the same with "print" is
    // passed over.
    if (!blank && (listed == 0 || applicable)) err = Css_import(p, url.text.begin, Css_stringLength(&url.text));
    Css_stringCleanup(&url.text);
    // Just these two codes end the sheet; an import that fails otherwise leaves the importing
    // sheet to go on.
    if (err == 1 || err == 51) return err;
    next(p);
    passSeparators(p);
  }
  while (kind(p) != 0 && !p->lexer.error) {
    int k = kind(p);
    if (k == Css_Token_Page || k == Css_Token_FontFace) {
      next(p);
      discardBlock(p);
    } else if (k == Css_Token_Media) {
      next(p);
      int applicable = 0;
      int listed = parseMediaList(p, &applicable);
      if (kind(p) != '{') {
        skipStatement(p, 0);
      } else {
        next(p);
        while (kind(p) != 0 && kind(p) != '}' && !p->lexer.error) {
          p->ruleUsable = listed == 0 || applicable;
          int r = ruleset(p);
          // Skipping from depth 0 stops before the "}" of the "@media" block, so a bad rule at its
          // end can't swallow the rules after the block.
          if (r == GaveUp) skipStatement(p, 0);
          else if (r != 0) break;
        }
        p->ruleUsable = 1;
        if (kind(p) == '}') next(p);
      }
    } else if (k == '}' || k == ';' || k == Css_Token_Cdo || k == Css_Token_Cdc) {
      // skipStatement never passes a "}" at depth 0, so a stray one must be consumed here or the
      // loop would not advance.
      next(p);
    } else {
      p->ruleUsable = 1;
      int r = ruleset(p);
      if (r == GaveUp) skipStatement(p, 0);
      else if (r != 0) break;
    }
    passSeparators(p);
  }
  return p->lexer.error;
}

} // namespace

int css_parse(Kelda_Context *context, Edr *document, const Url *baseUrl, const uint16_t *text, long length,
              Edr_StyleSheet *sheet, Css_ImportCallback importCallback, void *importData) {
  // Null text is parsed as an empty sheet, whatever the length.
  size_t n = 0;
  if (text != nullptr) {
    if (length >= 0) n = (size_t)length;
    else
      while (text[n] != 0) n++;
  }
  return Css_parseSheet(context, document, baseUrl, text, n, sheet, importCallback, importData, nullptr);
}

int Css_parseSheet(Kelda_Context *context, Edr *document, const Url *baseUrl, const uint16_t *text, size_t n,
                   Edr_StyleSheet *sheet, Css_ImportCallback importCallback, void *importData,
                   const Css_ImportChain *chain) {
  if (document == nullptr || sheet == nullptr) return 8;
  CssParseParams *p = (CssParseParams *)Pal_Mem_calloc(1, sizeof(CssParseParams));
  if (p == nullptr) return 1;
  p->context = context;
  p->document = document;
  p->sheet = sheet;
  p->ruleUsable = 1;
  p->importCallback = importCallback;
  p->importData = importData;
  p->baseUrl = baseUrl;
  // This chain head lives on the stack, so p->chain is valid only until this call returns. Imports
  // read meanwhile link to it as their parent.
  Css_ImportChain top = {baseUrl, nullptr, 0};
  p->chain = chain ? chain : &top;
  int err = Css_LexContext_initialiseBuffer(&p->lexer, text, n);
  if (err == 0) {
    // Set before parseStylesheet reads its first token, which may already start a selector.
    p->lexer.selectorMode = 1;
    err = parseStylesheet(p);
  }
  // Also runs when the lexer could not be set up; the zeroed allocation leaves untouched fields
  // null.
  Css_cleanupParams(p);
  Pal_Mem_free(p);
  return err;
}

int css_checkMedia(const uint16_t *text, const uint16_t *end) {
  if (text == nullptr || end == nullptr || end <= text) return 0;
  CssParseParams *p = (CssParseParams *)Pal_Mem_calloc(1, sizeof(CssParseParams));
  if (p == nullptr) return 0;
  int applicable = 0;
  if (Css_LexContext_initialiseBuffer(&p->lexer, text, (size_t)(end - text)) == 0) {
    p->lexer.selectorMode = 1;
    next(p);
    int malformed = 0;
    parseMediaList(p, &applicable, &malformed);
    // The whole text must be a list: "print, screen" gives 1, but "screen print" leaves a token
    // over and gives 0.
    if (kind(p) != 0 || malformed) applicable = 0;
  }
  Css_cleanupParams(p);
  Pal_Mem_free(p);
  return applicable;
}
