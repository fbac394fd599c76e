/*
 * Parses text of the form "selector { name: value; }" from a file into control definitions. Bytes
 * are borrowed from the file in loans, and comments are skipped as the position moves, so the
 * grammar code sees one character at a time. Selectors are interned in the model's dictionary,
 * property names are looked up in the parser's own, and each value goes either to a parser chosen
 * by property number or to a general classification. Finished properties enter a list that
 * becomes, or already belongs to, a definition. The typed parsers share one signature and return
 * 0, 1 for failed memory, or UiParser_Err_Value for rejected text.
 */
#include "ui/model/ui_parser.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/text/ustrdict.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_dict.h"

namespace {

// AtEnd is kept apart from the error codes because the end of the file is a fault only in some
// places: between blocks it ends the parse normally, while inside a token or block it becomes
// UiParser_Err_Eof. LoanSize also limits how long one token can be.
enum { LoanSize = 4096, AtEnd = -1 };

int isPrintable(int c) { return c > 0x20 && c < 0x7F; }
int isAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int isLineBreak(int c) { return c == '\n' || c == '\r'; }
int lowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Makes need bytes from the position available. 0, AtEnd when the file has
// fewer, or an error code.
int ensure(UiParser *p, size_t need) {
  // position, mark and count are offsets into the current loan, and remaining counts the file's
  // bytes from the start of that loan. A pass may give the loan back and borrow again, so pointers
  // into buffer can die in any call; open tokens are therefore remembered by offset.
  while (p->position + need > p->count) {
    // The loan already reaches the end of the file. Returning before it is given back leaves the
    // byte at the position readable, which settle needs for a last "/".
    if (p->started && p->count >= p->remaining) return AtEnd;
    size_t keep = p->position;
    // An open token must stay in one piece, so the bytes from mark on are kept. With remaining
    // 10000, mark 4000 and position 4096, keep is 4000; afterwards remaining is 6000, position is
    // 96 and mark is 0.
    if (p->mark >= 0 && (size_t)p->mark < keep) keep = (size_t)p->mark;
    if (p->started) {
      // An open token that fills the whole loan would come back unchanged.
      if (keep == 0) return UiParser_Err_Eof;
      int err = File_readDone(p->file, keep);
      // Cleared at once, so that UiParser_parse does not end a loan that is already over.
      p->buffer = nullptr;
      if (err != 0) return UiParser_Err_Eof;
      p->remaining -= keep;
      p->position -= keep;
      p->count -= keep;
      if (p->mark >= 0) p->mark -= (ptrdiff_t)keep;
    }
    size_t want = p->remaining < LoanSize ? (size_t)p->remaining : (size_t)LoanSize;
    // Nothing is left to borrow, as with an empty file. Setting started makes later calls stop at
    // the first test of the loop.
    if (want == 0) {
      p->started = 1;
      p->count = 0;
      return AtEnd;
    }
    const unsigned char *data = nullptr;
    size_t length = 0;
    int err = File_read(p->file, want, &data, &length);
    // A failure of the very first read is told apart from one in the middle of the file.
    if (err != 0) return p->started ? UiParser_Err_Eof : 17;
    p->started = 1;
    p->buffer = data;
    p->count = length < want ? length : want;
    // A file shorter than its size ends here.
    if (p->count < want) p->remaining = p->count;
  }
  return 0;
}

// Skips any comments at the position. 0, AtEnd, or an error code.
int settle(UiParser *p) {
  // Loops because one comment may directly follow another.
  for (;;) {
    int r = ensure(p, 1);
    if (r != 0) return r;
    if (p->buffer[p->position] != '/') return 0;
    r = ensure(p, 2);
    // A "/" that is the last byte of the file has no partner and counts as an ordinary character.
    if (r == AtEnd) return 0;
    if (r != 0) return r;
    if (p->buffer[p->position + 1] != '*') return 0;
    // Both opening characters are passed before the search, so that the star of the opening cannot
    // also serve for the ending.
    p->position += 2;
    for (;;) {
      r = ensure(p, 2);
      // A comment that is still open at the end of the file is an error, unlike the end of the
      // file before a comment.
      if (r == AtEnd) return UiParser_Err_Eof;
      if (r != 0) return r;
      if (p->buffer[p->position] == '*' && p->buffer[p->position + 1] == '/') break;
      p->position++;
    }
    p->position += 2;
  }
}

// Needs a byte at the position. Only after a result of 0 may current be called, because AtEnd and
// errors leave nothing to read there.
int advance(UiParser *p) {
  p->position++;
  return settle(p);
}

int current(const UiParser *p) { return p->buffer[p->position]; }

// Reads a property value into property (typed or classified). Only memory
// failures are reported; a rejected text leaves the null value.
void readValue(UiParser *p, UiModel_Property *property, const char *text, size_t length) {
  // An empty value, as in "name:;", keeps the null value that UiModel_Property_create gave the
  // property.
  if (length == 0) return;
  int r;
  if (p->typed)
    r = UiModel_Parser_forProperty(property->number)(p, text, length, &property->value);
  else
    r = UiModel_Value_fromStringLen(text, length, &property->value);
  // 1 is the typed parsers' code for failed memory. UiParser_Err_Value is passed over, so one
  // unreadable value does not end the parse.
  if (r == 1) Error_setIgnoreErrOom();
}

// One block, from the character after "{" to the one after "}".
int parseBlock(UiModel *model, UiParser *p, int32_t selector) {
  // A selector seen before has its new properties merged into the list of the existing definition,
  // where one of the same number is replaced. This happens directly, so an error later in the
  // block does not undo it.
  UiModel_Control *existing = UiControlList_findName(p->definitions, selector);
  List *properties = existing != nullptr ? existing->properties : UiModel_Property_createList();
  if (properties == nullptr) return 1;
  int err = 0;
  for (;;) {
    int r = settle(p);
    if (r == AtEnd) { err = UiParser_Err_Eof; break; }
    if (r != 0) { err = r; break; }
    int c = current(p);
    if (c == '}') {
      // Steps over the brace without calling settle, so a file that ends here is no error;
      // parseAll looks at what follows.
      p->position++;
      break;
    }
    if (c == ':') { err = UiParser_Err_Colon; break; }
    // Blanks, line breaks and punctuation before a name are passed over; a name starts at a letter
    // or digit.
    if (!isAlnum(c)) {
      p->position++;
      continue;
    }
    // The name, up to its ":".
    p->mark = (ptrdiff_t)p->position;
    // mark is already set, because even the first advance may renew the loan and must then keep
    // the start of the name.
    for (;;) {
      r = advance(p);
      if (r != 0) break;
      c = current(p);
      if (c == ':') break;
      // A name must reach its colon on the same line and within the declaration.
      if (isLineBreak(c) || c == ';' || c == '}') { r = UiParser_Err_Name; break; }
    }
    if (r != 0) { err = r == AtEnd ? UiParser_Err_Eof : r; break; }
    // The pointer is formed only now, after the last advance for this name, because an advance can
    // replace the buffer.
    int32_t number = Ustrdict_findCharStringLen(p->propertyDictionary,
                                                (const char *)p->buffer + p->mark,
                                                p->position - (size_t)p->mark);
    // Closes the token, so that later loans need not keep the name's bytes.
    p->mark = -1;
    if (number <= 0) {
      // An unknown name: its declaration is read through and ignored.
      do {
        r = advance(p);
      } while (r == 0 && current(p) != ';');
      if (r != 0) { err = r == AtEnd ? UiParser_Err_Eof : r; break; }
      p->position++;
      continue;
    }
    // The value starts at the first letter, digit, quotation mark, "#", "+"
    // or "-" after the ":" and runs to the ";".
    size_t valueLength = 0;
    const char *valueText = nullptr;
    // The first advance steps over the colon. In "width: -5;" the blank is then skipped and the
    // value starts at the "-". Meeting the ";" at once means an empty value.
    for (;;) {
      r = advance(p);
      if (r != 0) break;
      c = current(p);
      if (isAlnum(c) || c == '"' || c == '#' || c == '+' || c == '-' || c == ';') break;
      if (c == '}') { r = UiParser_Err_Value; break; }
    }
    if (r != 0) { err = r == AtEnd ? UiParser_Err_Eof : r; break; }
    if (current(p) != ';') {
      p->mark = (ptrdiff_t)p->position;
      for (;;) {
        r = advance(p);
        if (r != 0) break;
        c = current(p);
        if (c == ';') break;
        // The value has to end with ";" on its own line; a line break or "}" before that is an
        // error.
        if (isLineBreak(c) || c == '}') { r = UiParser_Err_Value; break; }
      }
      if (r != 0) { err = r == AtEnd ? UiParser_Err_Eof : r; break; }
      valueText = (const char *)p->buffer + p->mark;
      valueLength = p->position - (size_t)p->mark;
    }
    UiModel_Property *property = UiModel_Property_create(nullptr, number);
    if (property == nullptr) { err = 1; break; }
    // valueText points into the loan, so the value has to be converted before the next advance.
    readValue(p, property, valueText, valueLength);
    p->mark = -1;
    // The property belongs to the list from here on, or has been destroyed when the put failed, so
    // there is nothing to free on the way out.
    err = UiModel_Property_put(properties, property);
    if (err != 0) break;
    p->position++;
  }
  p->mark = -1;
  // The list of an existing definition is not freed even on an error, since that definition still
  // owns it. Only a list made in this call is destroyed below.
  if (existing != nullptr) return err;
  if (err != 0) {
    List_destroy(&properties);
    return err;
  }
  // With copy 0 the definition takes the list over. If the creation fails the list is still held
  // here and has to be destroyed.
  UiModel_Control *definition = UiModel_Control_create(model, selector, properties, 0);
  if (definition == nullptr) {
    List_destroy(&properties);
    return 1;
  }
  UiControlList_add(p->definitions, definition);
  return 0;
}

int parseAll(UiModel *model, UiParser *p) {
  // 0 means that no selector is waiting for a block. It is set by a selector token and cleared
  // once the block is read, so the two must alternate.
  int32_t selector = 0;
  int r = settle(p);
  for (;;) {
    if (r == AtEnd) return 0;
    if (r != 0) return r;
    int c = current(p);
    // Passes over blanks and control characters between tokens, and bytes above 0x7E as well.
    if (!isPrintable(c)) {
      r = advance(p);
      continue;
    }
    if (c == '{') {
      if (selector == 0) return 17;
      r = advance(p);
      if (r == AtEnd) return 17;
      if (r != 0) return r;
      r = parseBlock(model, p, selector);
      if (r != 0) return r;
      selector = 0;
      r = settle(p);
      continue;
    }
    if (c == '}') return UiParser_Err_CloseBrace;
    // A second selector before the "{" is refused, which also means that a selector cannot contain
    // a space.
    if (selector != 0) return 17;
    p->mark = (ptrdiff_t)p->position;
    for (;;) {
      r = advance(p);
      if (r != 0) break;
      c = current(p);
      // Only a space or a line break ends the selector, so "Button.big:hover" stays whole;
      // UiModel_Control_create splits it later.
      if (c == ' ' || isLineBreak(c)) break;
    }
    if (r != 0) return r == AtEnd ? UiParser_Err_Eof : r;
    selector = NameType_charndup(model, (const char *)p->buffer + p->mark,
                                 p->position - (size_t)p->mark);
    p->mark = -1;
    if (selector == 0) return 1;
  }
}

// ---- Keyword tables.

struct Keyword {
  // Has to be written in lower case, because matchKeyword lowers only the text it compares.
  const char *name;
  int32_t value;
};

// The value of the first keyword of which text is a case-insensitive prefix.
int matchKeyword(const Keyword *table, size_t n, const char *text, size_t length, int32_t *value) {
  // The order of a table matters, since the first match wins. With "top" before "topleft" the text
  // "top" means the former; in a table without "top" it picks the first longer name that starts
  // that way. An empty text would match the first entry, so callers keep it out.
  for (size_t i = 0; i < n; i++) {
    size_t k = strlen(table[i].name);
    // A text longer than the keyword cannot be its prefix; this also keeps the comparison inside
    // the name.
    if (length > k) continue;
    size_t j = 0;
    while (j < length && lowerAscii((unsigned char)text[j]) == table[i].name[j]) j++;
    if (j == length) {
      *value = table[i].value;
      return 1;
    }
  }
  return 0;
}

int keywordValue(const Keyword *table, size_t n, const char *text, size_t length, UiModel_Value *v,
                 int32_t kind = UiModel_Value_IntKind) {
  int32_t value = 0;
  // v is written only after a match, so a rejected text leaves the value as it was.
  if (!matchKeyword(table, n, text, length, &value)) return UiParser_Err_Value;
  v->kind = kind;
  v->number = value;
  v->second = 0;
  return 0;
}

// Defines one typed parser with its own constant table. The parser argument is unnamed because a
// keyword does not depend on it, but the signature must fit what UiModel_Parser_forProperty
// returns. kind sets the kind of the stored value, which lets booleans differ from integers.
#define KEYWORDS(fn, kind, ...)                                                          \
  int UiModel_Parser_##fn(UiParser *, const char *text, size_t length, UiModel_Value *v) { \
    static const Keyword table[] = {__VA_ARGS__};                                        \
    return keywordValue(table, sizeof table / sizeof table[0], text, length, v, kind);   \
  }

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a whole integer text ("#" or "0x" hexadecimal, or signed decimal).
// 0, or 0x8F04 for other characters or a number beyond 32 bits.
int readInt(const char *text, size_t length, int32_t *out) {
  // Differs from the number test behind UiModel_Value_fromStringLen: it also takes "#", an upper
  // case X and a sign, and reports an error instead of falling back to text.
  size_t at = 0;
  int hex = 0;
  if (length >= 1 && text[0] == '#') {
    hex = 1;
    at = 1;
  } else if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = 1;
    at = 2;
  }
  if (hex) {
    uint64_t acc = 0;
    for (size_t i = at; i < length; i++) {
      int d = hexDigit((unsigned char)text[i]);
      if (d < 0) return UiParser_Err_Value;
      acc = acc * 16 + (uint64_t)d;
      // Checked after each digit, so acc cannot wrap however long the text is. All 32 bits may be
      // used: "#FF8040" gives 16744512 and "#FFFFFFFF" gives -1.
      if (acc > 0xFFFFFFFFu) return UiParser_Err_Value;
    }
    *out = (int32_t)(uint32_t)acc;
    return 0;
  }
  int negative = 0;
  if (length >= 1 && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    at = 1;
  }
  int64_t acc = 0;
  for (size_t i = at; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return UiParser_Err_Value;
    acc = acc * 10 + (text[i] - '0');
    // Lets 2147483648 through for now, because the sign is applied only after the loop:
    // "-2147483648" is valid, while the same digits without "-" fail the last test.
    if (acc > (int64_t)0x80000000) return UiParser_Err_Value;
  }
  if (negative) acc = -acc;
  if (acc > 0x7FFFFFFF) return UiParser_Err_Value;
  *out = (int32_t)acc;
  return 0;
}

// One number of a point or range, "%d" or "%x" style: leading blanks, then
// "0x" hexadecimal or signed decimal digits, stopping at the first other
// character. 1 when read, 0 when there are no digits, 0x8F04 on overflow.
int readPart(const char *text, size_t length, int32_t *out) {
  // Unlike readInt this tolerates other characters after the digits, so "10 " reads as 10.
  size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    i++;
  if (length - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
    uint64_t acc = 0;
    size_t start = i;
    for (; i < length && hexDigit((unsigned char)text[i]) >= 0; i++) {
      acc = acc * 16 + (uint64_t)hexDigit((unsigned char)text[i]);
      if (acc > 0xFFFFFFFFu) return UiParser_Err_Value;
    }
    if (i == start) {
      *out = 0; // "0x" alone reads its zero
      return 1;
    }
    *out = (int32_t)(uint32_t)acc;
    return 1;
  }
  int negative = 0;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t start = i;
  int64_t acc = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; i++) {
    acc = acc * 10 + (text[i] - '0');
    if (acc > (int64_t)0x80000000) return UiParser_Err_Value;
  }
  // *out is left untouched when there are no digits, which lets readPair keep its default.
  if (i == start) return 0;
  if (negative) acc = -acc;
  if (acc > 0x7FFFFFFF) return UiParser_Err_Value;
  *out = (int32_t)acc;
  return 1;
}

// Reads two numbers around the first comma, which is required. A side without digits keeps its
// default, 0 for the first and secondDefault for the second: "5," gives 5 and 0 as a point, but 5
// and -1 as a range. v is written only when both sides have been read.
int readPair(const char *text, size_t length, int32_t kind, int32_t secondDefault, UiModel_Value *v) {
  const char *comma = (const char *)memchr(text, ',', length);
  if (comma == nullptr) return UiParser_Err_Value;
  size_t head = (size_t)(comma - text);
  int32_t first = 0, second = secondDefault;
  int r = readPart(text, head, &first);
  if (r == UiParser_Err_Value) return r;
  r = readPart(comma + 1, length - head - 1, &second);
  if (r == UiParser_Err_Value) return r;
  v->kind = kind;
  v->number = first;
  v->second = second;
  return 0;
}

int isQuoted(const char *text, size_t length) {
  // The length test keeps a single quotation mark from counting as both the opening and the
  // closing one.
  return length >= 2 && text[0] == '"' && text[length - 1] == '"';
}

} // namespace

// ---- The parser record.

UiParser *UiParser_create(File *file, UiControlList *definitions, int typed, const char *baseText,
                          Ustrdict *propertyDictionary) {
  // Prepares a parser for one file. The base text is copied, while the file, the definitions and
  // the property dictionary are only referred to, so they must outlive the parser.
  if (file == nullptr) return nullptr;
  void *size = nullptr;
  if (File_getInfo(file, File_Info_Length, &size) != 0 || size == nullptr) return nullptr;
  // Zeroed memory gives position, count and started their first values and leaves buffer null,
  // meaning that no loan is open.
  UiParser *p = (UiParser *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  size_t baseLength = baseText == nullptr ? 0 : strlen(baseText);
  p->baseText = (char *)Pal_Mem_malloc(baseLength + 1);
  if (p->baseText == nullptr) {
    Pal_Mem_free(p);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  if (baseLength > 0) memcpy(p->baseText, baseText, baseLength);
  p->baseText[baseLength] = 0;
  p->baseLength = baseLength;
  p->file = file;
  // No loan is open yet, so remaining starts as the length of the whole file.
  p->remaining = *(const uint64_t *)size;
  // 0 is a valid offset, so -1 stands for no open token.
  p->mark = -1;
  p->definitions = definitions;
  p->propertyDictionary = propertyDictionary;
  p->typed = typed;
  return p;
}

int UiParser_parse(UiModel *model, UiParser *parser) {
  if (parser == nullptr) return 16;
  if (parser->definitions == nullptr || parser->propertyDictionary == nullptr) return 16;
  // Definitions finished before an error stay in the list. Nothing here rewinds the position or
  // the counts, so a parser record serves one parse.
  int err = parseAll(model, parser);
  if (parser->buffer != nullptr) {
    (void)File_readDone(parser->file, 0); // the parse's result stands: ending the loan moves nothing
    parser->buffer = nullptr;
  }
  return err;
}

void UiParser_destroy(UiParser *parser) {
  if (parser == nullptr) return;
  // Frees just the record and its copy of the base text; the file and the definitions stay with
  // the caller.
  Pal_Mem_free(parser->baseText);
  Pal_Mem_free(parser);
}

// ---- Typed value parsers.

KEYWORDS(parseEditMode, UiModel_Value_IntKind, {"readonly", 0}, {"inplace", 1}, {"hostpanel", 2})
KEYWORDS(parseInteractionStyle, UiModel_Value_IntKind, {"noninteractive", 0},
         {"hitwhenvisible", 1}, {"hitwhenalphanonzero", 2}, {"hitwhenhandled", 4},
         {"hitboundingbox", 8}, {"hitpixeltransparency", 16}, {"hitabsorbed", 32})
KEYWORDS(parseOrientation, UiModel_Value_IntKind, {"vertical", 0}, {"horizontal", 1})
KEYWORDS(parseSelectionMode, UiModel_Value_IntKind, {"single", 0}, {"multiple", 1})
KEYWORDS(parseMathPathType, UiModel_Value_IntKind, {"circle", 0}, {"river", 1},
         {"circlehorizontal", 2}, {"circlevertical", 3})
KEYWORDS(parseHighlightStyle, UiModel_Value_IntKind, {"none", 0}, {"backgroundalpha", 1})
// The moving kind with the weak flag is "movingweak"; "fixedenabled" keeps
// its stored value 0x3000.
KEYWORDS(parseFocusType, UiModel_Value_IntKind, {"fixed", 0}, {"proportional", 1}, {"moving", 2},
         {"fixedweak", 0x1000}, {"proportionalweak", 0x1001}, {"movingweak", 0x1002},
         {"fixedenabled", 0x3000}, {"proportionalenabled", 0x2001}, {"movingenabled", 0x2002})
KEYWORDS(parseImageStyle, UiModel_Value_IntKind, {"normal", 0}, {"tile", 1}, {"fillaspect", 2},
         {"patch", 3})
KEYWORDS(parseBoolean, UiModel_Value_BoolKind, {"true", 1}, {"false", 0})
KEYWORDS(parseTruncation, UiModel_Value_IntKind, {"none", 0}, {"middle", 1}, {"end", 2})
KEYWORDS(parseAlign, UiModel_Value_IntKind, {"topleft", 0}, {"topcenter", 1}, {"topcentre", 1},
         {"topright", 2}, {"middleleft", 3}, {"middlecenter", 4}, {"middlecentre", 4},
         {"middleright", 5}, {"bottomleft", 6}, {"bottomcenter", 7}, {"bottomcentre", 7},
         {"bottomright", 8}, {"left", 0}, {"center", 1}, {"centre", 1}, {"right", 2})
KEYWORDS(parseFontMode, UiModel_Value_IntKind, {"normal", 0}, {"underline", 1}, {"overline", 2},
         {"strikethrough", 3}, {"underlineall", 4}, {"overlineall", 5}, {"strikethroughall", 6})
KEYWORDS(parseFontWeight, UiModel_Value_IntKind, {"extralight", 0}, {"light", 1}, {"300", 2},
         {"normal", 3}, {"medium", 4}, {"semibold", 5}, {"bold", 6}, {"extrabold", 7},
         {"black", 8})
KEYWORDS(parseFontStyle, UiModel_Value_IntKind, {"normal", 0}, {"italic", 1}, {"oblique", 2})
KEYWORDS(parseCheckState, UiModel_Value_IntKind, {"checked", 1}, {"unchecked", 2},
         {"indeterminate", 3})
KEYWORDS(parseZoomAnchor, UiModel_Value_IntKind, {"top", 0}, {"bottom", 1}, {"left", 2},
         {"right", 3}, {"topleft", 4}, {"topright", 5}, {"bottomleft", 6}, {"bottomright", 7},
         {"center", 8}, {"centre", 8})
KEYWORDS(parseZoomType, UiModel_Value_IntKind, {"in", 0}, {"out", 1})
KEYWORDS(parseTransition, UiModel_Value_IntKind, {"linear", 0}, {"quadratic", 1}, {"cubic", 2},
         {"sinusoidal", 3}, {"overshoot", 4})
KEYWORDS(parseProfile, UiModel_Value_IntKind, {"easein", 0}, {"easeout", 1}, {"easeinout", 2})
KEYWORDS(parseEffectStyle, UiModel_Value_IntKind, {"sharpen", 0}, {"blur", 1}, {"box", 2})

int UiModel_Parser_parseInt(UiParser *, const char *text, size_t length, UiModel_Value *v) {
  int32_t number = 0;
  int r = readInt(text, length, &number);
  if (r != 0) return r;
  return UiModel_Value_fromInt(number, v);
}

int UiModel_Parser_parseUInt8(UiParser *, const char *text, size_t length, UiModel_Value *v) {
  int32_t number = 0;
  int r = readInt(text, length, &number);
  if (r != 0) return r;
  // Numbers outside the range are clamped and not rejected: "300" becomes 255 and "-4" becomes 0.
  // Text that is no number still fails above.
  return UiModel_Value_fromInt(number < 0 ? 0 : (number > 255 ? 255 : number), v);
}

int UiModel_Parser_parseAccelerator(UiParser *p, const char *text, size_t length, UiModel_Value *v) {
  // Without quotation marks the text is a key number, with them a key name: 49 and "1" in quotes
  // both give 49.
  if (length == 0 || text[0] != '"') return UiModel_Parser_parseInt(p, text, length, v);
  if (!isQuoted(text, length)) return UiParser_Err_Value;
  // Digits and letters map to their upper case ASCII codes and come first, so a single letter wins
  // over longer names: "b" is 66, "ba" reaches "back" with 8, and "backs" reaches "backspace" with
  // 14.
  static const Keyword keys[] = {
      {"0", 48}, {"1", 49}, {"2", 50}, {"3", 51}, {"4", 52}, {"5", 53}, {"6", 54}, {"7", 55},
      {"8", 56}, {"9", 57}, {"a", 65}, {"b", 66}, {"c", 67}, {"d", 68}, {"e", 69}, {"f", 70},
      {"g", 71}, {"h", 72}, {"i", 73}, {"j", 74}, {"k", 75}, {"l", 76}, {"m", 77}, {"n", 78},
      {"o", 79}, {"p", 80}, {"q", 81}, {"r", 82}, {"s", 83}, {"t", 84}, {"u", 85}, {"v", 86},
      {"w", 87}, {"x", 88}, {"y", 89}, {"z", 90}, {"up", 1}, {"down", 2}, {"left", 3},
      {"right", 4}, {"select", 5}, {"ok", 6}, {"cancel", 7}, {"back", 8}, {"softkey1", 9},
      {"softkey2", 10}, {"softkey3", 11}, {"softkey4", 12}, {"return", 13}, {"backspace", 14},
      {"tab", 15}, {"delete", 16}, {"home", 17}, {"end", 18}};
  int32_t value = 0;
  // The length test keeps out an empty pair of quotation marks, which would otherwise match the
  // first key. Like an unknown name it gives the null value, not an error.
  if (length > 2 && matchKeyword(keys, sizeof keys / sizeof keys[0], text + 1, length - 2, &value))
    return UiModel_Value_fromInt(value, v);
  v->kind = UiModel_Value_Null;
  v->number = 0;
  v->second = 0;
  return 0;
}

int UiModel_Parser_parsePoint(UiParser *, const char *text, size_t length, UiModel_Value *v) {
  return readPair(text, length, UiModel_Value_PointKind, 0, v);
}

int UiModel_Parser_parseRange(UiParser *, const char *text, size_t length, UiModel_Value *v) {
  // A missing second number is stored as -1, whereas a point uses 0.
  return readPair(text, length, UiModel_Value_RangeKind, -1, v);
}

int UiModel_Parser_parseClass(UiParser *, const char *text, size_t length, UiModel_Value *v) {
  static const Keyword null[] = {{"null", 0}};
  int32_t unused = 0;
  // As with other keywords a prefix in either case is enough, so "N" and "nul" mean null too. The
  // value in the table is not used, only the match.
  if (matchKeyword(null, 1, text, length, &unused)) {
    v->kind = UiModel_Value_Null;
    v->number = 0;
    v->second = 0;
    return 0;
  }
  char *copy = (char *)Pal_Mem_malloc(length + 1);
  if (copy == nullptr) return 1;
  memcpy(copy, text, length);
  copy[length] = 0;
  // The class kind owns its text, so the copy passes to v and is freed by UiModel_Value_clear.
  v->kind = UiModel_Value_ClassKind;
  v->text = copy;
  v->second = 0;
  return 0;
}

int UiModel_Parser_parseString(UiParser *, const char *text, size_t length, UiModel_Value *v) {
  UiModel_Value_fromStringLen(text, length, v);
  // UiModel_Value_fromStringLen returns 0 even when its copy fails, so the failure is recognised
  // by text without a pointer and turned into 1.
  return v->kind == UiModel_Value_TextKind && v->text == nullptr ? 1 : 0;
}

int UiModel_Parser_parseText(UiParser *p, const char *text, size_t length, UiModel_Value *v) {
  // Quotation marks keep the text from being classified: 12 becomes an integer, while 12 in
  // quotation marks stays text, loses the marks and has its escapes resolved.
  if (length == 0 || text[0] != '"') return UiModel_Parser_parseString(p, text, length, v);
  if (!isQuoted(text, length)) return UiParser_Err_Value;
  return UiModel_Value_createString(text + 1, length - 2, v);
}

int UiModel_Parser_parsePath(UiParser *p, const char *text, size_t length, UiModel_Value *v) {
  // A text with a scheme is complete in itself and gets no base text. Writing the limit as i + 3
  // avoids a subtraction that would wrap for texts shorter than three bytes.
  for (size_t i = 0; i + 3 <= length; i++)
    if (memcmp(text + i, "://", 3) == 0) return UiModel_Parser_parseString(p, text, length, v);
  // This comparison depends on case, unlike the keyword tables.
  if (length >= 4 && memcmp(text, "NULL", 4) == 0) {
    v->kind = UiModel_Value_Null;
    v->number = 0;
    v->second = 0;
    return 0;
  }
  size_t base = p == nullptr ? 0 : p->baseLength;
  // Tested by subtraction, because the sum base + length + 1 could itself wrap.
  if (length > SIZE_MAX - 1 - base) return 1;
  char *joined = (char *)Pal_Mem_malloc(base + length + 1);
  if (joined == nullptr) return 1;
  // The two parts are joined without a separator, so the base text has to bring its own: "res/"
  // and "a.png" give "res/a.png", 9 bytes and a terminator.
  if (base > 0) memcpy(joined, p->baseText, base);
  memcpy(joined + base, text, length);
  joined[base + length] = 0;
  // joined is handed over, not copied, so it must not be freed here.
  return UiModel_Value_refString(joined, v);
}

// Maps a property number to the parser for its values. The numbers are those that parseBlock finds
// in the property dictionary, so that dictionary and these cases must agree.
UiModel_Parser_Fn UiModel_Parser_forProperty(int32_t number) {
  switch (number) {
  case 1: return UiModel_Parser_parseAccelerator;
  case 2: return UiModel_Parser_parseAlign;
  case 3: case 21: case 91: return UiModel_Parser_parseUInt8;
  case 4: return UiModel_Parser_parseZoomAnchor;
  case 9: case 10: case 32: case 34: case 56: case 86: case 99: case 101:
    return UiModel_Parser_parseBoolean;
  case 11: case 13: case 29: return UiModel_Parser_parseClass;
  case 14: case 15: case 16: case 19: case 20: case 22: case 23: case 27: case 35: case 41:
  case 42: case 43: case 44: case 45: case 47: case 48: case 60: case 61: case 62: case 63:
  case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73: case 74: case 77:
  case 78: case 81: case 82: case 83: case 87: case 88: case 92: case 93: case 100: case 102:
  case 103:
    return UiModel_Parser_parseInt;
  case 17: case 49: case 51: case 97: return UiModel_Parser_parsePath;
  case 18: return UiModel_Parser_parseCheckState;
  case 25: return UiModel_Parser_parseRange;
  case 28: return UiModel_Parser_parseEditMode;
  case 30: return UiModel_Parser_parseEffectStyle;
  case 36: return UiModel_Parser_parseFocusType;
  case 38: return UiModel_Parser_parseFontMode;
  case 39: return UiModel_Parser_parseFontStyle;
  case 40: return UiModel_Parser_parseFontWeight;
  case 46: return UiModel_Parser_parseHighlightStyle;
  case 50: return UiModel_Parser_parseImageStyle;
  case 52: case 58: case 64: case 75: case 76: case 84: case 85: return UiModel_Parser_parsePoint;
  case 53: return UiModel_Parser_parseInteractionStyle;
  case 54: return UiModel_Parser_parseMathPathType;
  case 59: return UiModel_Parser_parseOrientation;
  case 65: return UiModel_Parser_parseProfile;
  case 79: return UiModel_Parser_parseSelectionMode;
  case 89: return UiModel_Parser_parseText;
  case 94: return UiModel_Parser_parseTransition;
  case 95: return UiModel_Parser_parseTruncation;
  case 105: return UiModel_Parser_parseZoomType;
  // Numbers without a case are classified as general text. The result is therefore never null, and
  // readValue calls it without a test.
  default: return UiModel_Parser_parseString;
  }
}
