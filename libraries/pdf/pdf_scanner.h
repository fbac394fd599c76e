// The PDF lexer: turns the bytes of an EStream into PDF objects, one object
// per call. The same scanner reads the file itself (positioned by offset),
// content streams and object streams. Integers are held back until it is
// known whether they start an indirect reference ("n g R"), which is
// resolved at once against the cross-reference sections read so far.
// Arrays and dictionaries nest at most 64 deep; strings and names hold at
// most 65535 bytes. A syntax error leaves the scanner failing with 5971
// until it is repositioned.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct EStream;

enum { PDFScanner_OperatorCount = 114 };
// Names of the operators, by operator index.
extern const char *const PDFScanner_operators[PDFScanner_OperatorCount];

enum PDFScannerState {
  PDFLex_Start = 0,
  PDFLex_Errored = 1
};

typedef struct PDFScanner {
  struct EStream *stream;
  int64_t position;     // bytes taken from the stream (absolute, bias included)
  int32_t held[2];
  int heldCount;
  int deliverHeld;      // held integers to hand out before anything else
  const char *errorText;
  int nesting;          // 0 top level, 1 array, 2 dictionary
  int endFlag;
  int noReferences;
  int state;
  int depth;
  unsigned char pushed[16]; // pushed-back characters, last pushed on top
  int pushedCount;
  int lastRaw;              // the last character came from the window just before the cursor
  PDFObject pending;        // a scalar read past held integers
  int hasPending;
  int pendingEnd;           // a container end read past held integers
  size_t tokenLength;
  size_t tokenCapacity;
  unsigned char *token;
  int64_t bias;
} PDFScanner;

int PDFScanner_create(PDFScanner **scanner, struct EStream *stream);
void PDFScanner_destroy(PDFScanner *scanner);
// Reads one object into *object (cleared first). flag 1: an object; 0: the
// end of the data. pdf may be null for data without references.
int PDFScanner_readObject(struct PDFFile *pdf, PDFScanner *scanner, PDFObject *object, int *flag);
int PDFScanner_readObjectNoIndirect(struct PDFFile *pdf, PDFScanner *scanner, PDFObject *object, int *flag);
// The next character (pushed-back ones first, comments skipped); -1 at end.
int PDFScanner_readChar(PDFScanner *scanner);
// Consumes the next byte when it is white space (comments are not
// recognised), such as the one byte that separates "ID" from inline data.
void PDFScanner_skipOneWhite(PDFScanner *scanner);
int PDFScanner_inValidStateForReadChar(PDFScanner *scanner);
int PDFScanner_skipString(PDFScanner *scanner, const char *pattern);
int PDFScanner_getInt(PDFScanner *scanner, int32_t *value);
int64_t PDFScanner_pos(PDFScanner *scanner);
void PDFScanner_seekTo(PDFScanner *scanner, int64_t offset);
void PDFScanner_move(PDFScanner *scanner, int64_t delta);
void PDFScanner_seekToEnd(PDFScanner *scanner);
void PDFScanner_setBias(PDFScanner *scanner, int64_t bias);
void PDFScanner_skipTo(PDFScanner *scanner, int64_t position);
// Copies up to *count raw bytes; *count is left holding what was not given.
int PDFScanner_getBlock(PDFScanner *scanner, size_t *count, unsigned char *buffer);
void PDFScanner_minimise(PDFScanner *scanner);
int PDFScanner_meta(PDFScanner *scanner, int key, void *value);
int PDFScanner_container(PDFScanner *scanner, int32_t *offset, int32_t *objectNumber, int32_t *generation);
int PDFScanner_lastError(PDFScanner *scanner);
// The operator index of a name, or -1.
int PDFScanner_operatorIndex(const char *name, size_t length);
