// The CSS tokenizer: turns 16-bit style text into the tokens the CSS parser
// reads. Token texts are views into the input buffer (Css_String with
// capacity 0) until an escape or a given-back unit forces a copy. Input is
// entity-decoded first. Css_tokeniseLine is a separate, much simpler
// splitter of 8-bit declaration lists for the drawing readers.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A text [begin, end): a view into the input while capacity is 0, else an
// owned array of capacity units.
typedef struct Css_String {
  uint16_t *begin;
  uint16_t *end;
  size_t capacity;
} Css_String;

void Css_stringInitialise(Css_String *s);
void Css_stringCleanup(Css_String *s);
// Turns a view into an owned 0-terminated copy; 0 or 1 (out of memory).
int Css_stringAllocate(Css_String *s);
int Css_stringAddChar(Css_String *s, uint16_t unit);
int Css_stringAddString(Css_String *dst, const Css_String *src);
static inline size_t Css_stringLength(const Css_String *s) { return (size_t)(s->end - s->begin); }

// Token kinds; a delimiter's kind is its character code, 0 is end of data.
enum {
  Css_Token_String = 0x10000, // integer holds the opening quote
  Css_Token_Ident = 0x10001,
  Css_Token_Hash = 0x10002,
  Css_Token_Uri = 0x10003,
  Css_Token_BareUrl = 0x10004,
  Css_Token_Function = 0x10005,
  Css_Token_Dimension = 0x10006,
  Css_Token_Number = 0x10007,
  Css_Token_Em = 0x10008,
  Css_Token_Ex,
  Css_Token_Percent,
  Css_Token_Px,
  Css_Token_Cm,
  Css_Token_Mm,
  Css_Token_In,
  Css_Token_Pt,
  Css_Token_Pc,
  Css_Token_Deg,
  Css_Token_Rad,
  Css_Token_Grad,
  Css_Token_Ms,
  Css_Token_S,
  Css_Token_Hz,
  Css_Token_Khz = 0x10017,
  Css_Token_Rgb = 0x10018,
  Css_Token_Cdo = 0x10019,      // "<!--"
  Css_Token_Cdc = 0x1001A,      // "-->"
  Css_Token_Includes = 0x1001B, // "~="
  Css_Token_DashMatch = 0x1001C,
  Css_Token_Import = 0x1001D,
  Css_Token_Page = 0x1001E,
  Css_Token_Media = 0x1001F,
  Css_Token_FontFace = 0x10020,
  Css_Token_Charset = 0x10021,
  Css_Token_Whitespace = 0x10022,
  Css_Token_Important = 0x10023
};

enum { CSS_PUSHBACK_SIZE = 12 };

typedef struct Css_LexContext {
  const uint16_t *start; // the current buffer's first unit
  const uint16_t *cur;   // unread part [cur, end)
  const uint16_t *end;
  uint16_t *buffer; // owned input buffer
  int bareUrlMode;
  int hashColourMode;
  int selectorMode;
  int recording;
  int kind;
  Css_String text;
  int32_t integer;  // number's integer part (saturated); a string's quote
  int32_t fraction; // 1/65536 units
  uint16_t pushback[CSS_PUSHBACK_SIZE];
  int pushCount;
  int error; // sticky: 1 out of memory
} Css_LexContext;

// Takes a copy of length units of text (entity-decoded) as the input, in
// value mode. 0 or 1 (out of memory). Reads no token.
int Css_LexContext_initialiseBuffer(Css_LexContext *lex, const uint16_t *text, size_t length);
// Frees the token text and the buffer; the record may be initialised again.
void Css_LexContext_cleanup(Css_LexContext *lex);
// Reads the next token; 1 for a token of kind 0x10000 or above, 0 for a
// delimiter, end of data (kind 0) or after an error. Frees the previous
// token's owned text: callers keep it with Css_tokenMove first.
int Css_LexNextToken(Css_LexContext *lex, int skipWhitespace);
int Css_endOfData(Css_LexContext *lex);

typedef struct Css_Token {
  int kind;
  Css_String text;
  int32_t integer;
  int32_t fraction;
} Css_Token;
// Copies the current token into dst, passing ownership of its text.
void Css_tokenMove(Css_Token *dst, Css_LexContext *src);

typedef int (*Css_LineFn)(const char *name, size_t nameLength, const char *value, size_t valueLength, void *data);
// Splits an 8-bit "name: value; ..." list; length -1 means 0-terminated.
// 0, 8 (malformed) or the first nonzero result of fn.
int Css_tokeniseLine(const char *text, long length, Css_LineFn fn, void *data);
