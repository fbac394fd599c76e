// The CSS declaration parser: declaration lists and single values, with the
// CSS 2 error recovery (anything not understood is skipped to the end of the
// declaration).
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/css_internal.h"
#include "libraries/styles/edr_style_rule.h"

// Parses declaration text into property changes on a rule. The lexer inside CssParseParams holds
// one current token: helpers look at its kind and advance with next, so a caller reads the first
// token before it starts a list or an expression. parseDeclaration turns the name into an index
// and parseExpr gathers the value into the terms array, which Css_processValue then converts and
// applies. The rule is changed one declaration after another, with no rollback when a later one
// fails. css_parselineEx and Css_EdrStyleRule_setProperty each own a parameter block and release
// it after success or failure.
static int next(CssParseParams *p) { return Css_LexNextToken(&p->lexer, 1); }
static int kind(const CssParseParams *p) { return p->lexer.kind; }

static void clearTerms(CssParseParams *p) {
  for (int i = 0; i < p->termCount; i++) Css_stringCleanup(&p->terms[i].token.text);
  p->termCount = 0;
  p->inFunction = 0;
}

static void cleanup(CssParseParams *p) {
  clearTerms(p);
  Css_LexContext_cleanup(&p->lexer);
  Pal_Mem_free(p->selectors);
  p->selectors = nullptr;
}

void Css_cleanupParams(CssParseParams *p) { cleanup(p); }

// Passes tokens up to a ";" outside brackets or the "}" that closes the
// enclosing block (both left in place), "-->" or end of data.
static void skipDeclaration(CssParseParams *p) {
  int depth = 0;
  for (int k = kind(p); k != 0 && k != Css_Token_Cdc; k = kind(p)) {
    if (depth == 0 && (k == ';' || k == '}')) return;
    // Function and Rgb tokens already include their opening bracket, so they raise the depth too:
    // in "f(a;b);" the first semicolon is passed at depth 1 and the second one stops the loop.
    if (k == '(' || k == '[' || k == '{' || k == Css_Token_Function || k == Css_Token_Rgb) depth++;
    if ((k == ')' || k == ']' || k == '}') && depth > 0) depth--;
    next(p);
  }
}

// Keeps the current token as a term (or drops it past the limit).
static void addTerm(CssParseParams *p, int op, int negative) {
  if (p->termCount >= CSS_MAX_TERMS) return; // the token's text is freed by the next read
  Css_Term *t = &p->terms[p->termCount++];
  t->op = op;
  t->negative = negative;
  Css_tokenMove(&t->token, &p->lexer);
  // The term is counted before this call, so clearTerms still reaches its text when the allocation
  // fails.
  if (Css_stringAllocate(&t->token.text)) p->lexer.error = 1;
}

static int isNumeric(int k) { return k == Css_Token_Number || (k >= Css_Token_Em && k <= Css_Token_Khz); }

// "rgb(" components; 1 when a term was added, 0 when the declaration is to
// be skipped.
static int parseRgb(CssParseParams *p, int op) {
  if (p->inFunction) return 0;
  uint32_t colour = 0;
  next(p);
  for (int c = 0; c < 3; c++) {
    int negative = 0;
    if (kind(p) == '+' || kind(p) == '-') {
      negative = kind(p) == '-';
      next(p);
    }
    int32_t v;
    if (kind(p) == Css_Token_Number)
      v = p->lexer.integer > 255 ? 255 : p->lexer.integer;
    else if (kind(p) == Css_Token_Percent)
      v = p->lexer.integer > 100 ? 255 : (int32_t)((int64_t)p->lexer.integer * 256 / 100);
    else
      return 0;
    // A percentage of 100 arrives here as 256, while 50 gives 128.
    if (v > 255) v = 255;
    if (negative) v = 0;
    // Red ends up highest: 255, 128, 0 packs to 0xFF8000, the layout convertTerm unpacks.
    colour = (colour << 8) | (uint32_t)v;
    next(p);
    int want = c < 2 ? ',' : ')';
    if (kind(p) != want) {
      // Skip to after the next ")" and drop the term.
      while (kind(p) != 0 && kind(p) != ')') next(p);
      if (kind(p) == ')') next(p);
      // Nonzero but not 1: parseExpr goes on with the next term, so only this colour is lost.
      return 2;
    }
    if (c < 2) next(p);
  }
  // The current token is the closing bracket; it is rewritten into a colour token because addTerm
  // takes its token from the lexer.
  p->lexer.kind = Css_Token_Rgb;
  p->lexer.integer = (int32_t)colour;
  addTerm(p, op, 0);
  next(p);
  return 1;
}

// Parses terms until a token that is not one. 0 when the declaration is to
// be skipped.
static int parseExpr(CssParseParams *p) {
  // Separator waiting for the next term: 0 none, 1 comma, 2 slash. It is cleared after each term,
  // so it describes what stood directly before.
  int op = 0;
  p->lexer.hashColourMode = 0; // only the first value token was read in it
  for (;;) {
    // An error also gives 1, so callers check lexer.error before they use the terms.
    if (p->lexer.error) return 1;
    int k = kind(p);
    if (k == ',' || k == '/') {
      op = k == ',' ? 1 : 2;
      next(p);
      continue;
    }
    int negative = 0;
    if (k == '+' || k == '-') {
      negative = k == '-';
      next(p);
      k = kind(p);
      if (!isNumeric(k)) return 0;
    }
    if (k == Css_Token_Rgb) {
      int r = parseRgb(p, op);
      if (r == 0) return 0;
      op = 0;
      continue;
    }
    if (k == Css_Token_Hash) {
      size_t n = Css_stringLength(&p->lexer.text);
      if (n > 0 && p->lexer.text.begin[0] == '#') n--;
      // Only the count is tested here; whether the characters are hex digits shows later, in
      // colourFromText.
      if (n != 3 && n != 6) return 0;
    }
    if (k == Css_Token_Function) {
      if (p->inFunction) return 0;
      // The name is a term of its own and the arguments follow it in the same array, so
      // "rect(1px,2px,3px,4px)" yields the five values that the clip branch of Css_processValue
      // expects.
      addTerm(p, op, 0);
      p->inFunction = 1;
      next(p);
      int r = parseExpr(p);
      p->inFunction = 0;
      if (!r) return 0;
      if (kind(p) != ')') return 0;
      next(p);
      op = 0;
      continue;
    }
    if (k == Css_Token_String || k == Css_Token_Ident || k == Css_Token_Uri || k == Css_Token_BareUrl ||
        k == Css_Token_Hash || k == Css_Token_Dimension || isNumeric(k)) {
      addTerm(p, op, negative);
      next(p);
      op = 0;
      continue;
    }
    if (k == ';' || k == '}' || k == ')' || k == Css_Token_Important || k == 0) return 1;
    return 0;
  }
}

// These are row numbers of css_property_data, so inserting a row in that table means changing them
// too.
static int isColourProperty(int index) {
  return index == 13 || index == 19 || index == 23 || index == 25 || index == 29 || index == 35 || index == 43 ||
         index == 86;
}

static int lowerEq(const uint16_t *a, size_t n, const char *b) {
  size_t i = 0;
  for (; i < n && b[i] != 0; i++) {
    unsigned x = a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return 0;
  }
  return i == n && b[i] == 0;
}

static int propertyIndexOf(const CssParseParams *p, const uint16_t *name, size_t n) {
  int index = Css_getPropertyIndex(name, n);
  if (index != 0 || p->extra == nullptr) return index;
  // Extra names are tried only after the table misses, and their indexes start at
  // CSS_PROPERTY_LAST; Css_getEdrProperty subtracts it again.
  for (int i = 0; i < p->extra->extraPropertyCount; i++)
    if (p->extra->extraProperties[i].name != nullptr && lowerEq(name, n, p->extra->extraProperties[i].name))
      return CSS_PROPERTY_LAST + i;
  return 0;
}

// One declaration; returns an error that ends the list.
static int parseDeclaration(CssParseParams *p) {
  if (kind(p) != Css_Token_Ident) {
    skipDeclaration(p);
    return 0;
  }
  // Looked up before moving on, since the next read replaces the token text.
  int index = propertyIndexOf(p, p->lexer.text.begin, Css_stringLength(&p->lexer.text));
  next(p);
  while (kind(p) == Css_Token_Ident) next(p);
  if (kind(p) != ':' && kind(p) != '=') {
    skipDeclaration(p);
    return 0;
  }
  // Must be set before the read below, because the lexer needs the mode while it reads the first
  // value token.
  p->lexer.hashColourMode = isColourProperty(index);
  next(p);
  clearTerms(p);
  int ok = parseExpr(p);
  p->lexer.hashColourMode = 0;
  int important = 0;
  if (ok && kind(p) == Css_Token_Important) {
    important = 1;
    next(p);
  }
  if (p->lexer.error) return p->lexer.error;
  int k = kind(p);
  if (!ok || (k != ';' && k != '}' && k != 0)) {
    clearTerms(p);
    skipDeclaration(p);
    return 0;
  }
  int added = 0;
  int err = Css_processValue(p, p->terms, p->termCount, index, important, p->rule, &added, &p->changed);
  clearTerms(p);
  return err;
}

int Css_parseDeclarationList(CssParseParams *p) {
  p->changed = 0;
  for (;;) {
    while (kind(p) == ';') next(p);
    if (kind(p) == 0 || kind(p) == '}') break;
    int err = parseDeclaration(p);
    if (err != 0) return err;
    if (p->lexer.error) return p->lexer.error;
    // After a declaration anything but ";" ends the list; a "}" stays the current token for the
    // caller.
    if (kind(p) != ';') break;
  }
  return p->lexer.error;
}

static size_t textLength(const uint16_t *text, long length) {
  if (text == nullptr) return 0;
  if (length >= 0) return (size_t)length;
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

static int initialise(CssParseParams *p, Kelda_Context *context, const uint16_t *text, size_t n,
                      const Css_ParselineExtra *extra, Edr_StyleRule *rule) {
  *p = CssParseParams{};
  p->context = context;
  p->extra = extra;
  p->rule = rule;
  return Css_LexContext_initialiseBuffer(&p->lexer, text, n);
}

int css_parselineEx(Kelda_Context *context, const uint16_t *text, long length, const Css_ParselineExtra *extra,
                    Edr_StyleRule *rule) {
  if (rule == nullptr) return 8;
  CssParseParams *p = (CssParseParams *)Pal_Mem_calloc(1, sizeof(CssParseParams));
  if (p == nullptr) return 1;
  int err = initialise(p, context, text, textLength(text, length), extra, rule);
  if (err == 0) {
    next(p);
    err = Css_parseDeclarationList(p);
  }
  cleanup(p);
  Pal_Mem_free(p);
  return err;
}

int css_parseline(Kelda_Context *context, const uint16_t *text, long length, Edr_StyleRule *rule) {
  return css_parselineEx(context, text, length, nullptr, rule);
}

// Differs from a parsed list: extra names and the filter are not used, and the value is applied as
// not important. An empty value yields no terms, which removes a plain property.
int Css_EdrStyleRule_setProperty(Kelda_Context *context, Edr_StyleRule *rule, const uint16_t *name,
                                 size_t nameLength, const uint16_t *value, size_t valueLength, int *changed) {
  if (changed != nullptr) *changed = 0;
  if (rule == nullptr || name == nullptr) return 8;
  int index = Css_getPropertyIndex(name, nameLength);
  if (index == 0) return 8;
  CssParseParams *p = (CssParseParams *)Pal_Mem_calloc(1, sizeof(CssParseParams));
  if (p == nullptr) return 1;
  int err = initialise(p, context, value, value != nullptr ? valueLength : 0, nullptr, rule);
  if (err == 0) {
    next(p);
    int ok = parseExpr(p);
    err = p->lexer.error;
    if (err == 0 && ok) {
      err = Css_updateValue(p, p->terms, p->termCount, index, rule, &p->changed);
    }
  }
  if (changed != nullptr) *changed = p->changed;
  cleanup(p);
  Pal_Mem_free(p);
  return err;
}
