// Xml_Feed: the one road by which the engine's XML readers hand text to
// expat.
//
// Expat scans a token that one call leaves unfinished (a name, an attribute
// value, a tag with its attributes, a comment) again from its start at the
// next call, so a reader that fed a long token in small chunks would pay for
// it once per chunk. The road keeps the cost linear: a memory range is handed
// over in slices that grow with the token in progress, and a feed that is
// pushed small chunks (Xml_Feed_push) holds them back while a long token is
// open until as many bytes again have come. One token is bounded: a token
// longer than Xml_Feed_TokenLimit bytes, far beyond what real documents hold,
// stops the parse with Xml_Error_TokenTooLong (said once on the debug output).
#pragma once

#include <expat.h>
#include <stddef.h>

#include "libraries/streams/xml_walk.h"

enum {
  // The longest token taken; the longest in real documents (an embedded
  // picture's attribute value among them) is a few kilobytes.
  Xml_Feed_TokenLimit = 4 * 1024 * 1024,
  // The smallest slice handed to expat in one call.
  Xml_Feed_BlockSize = 16 * 1024
};

// Bytes of the token expat holds unfinished after its last call (0 when it
// holds none).
size_t Xml_Feed_held(XML_Parser parser);

// Hands length bytes to parser, in slices, the last with isFinal set.
// Returns 0; Xml_Error_TokenTooLong (the parser is stopped); or
// Xml_Error_NotWellFormed when expat failed (XML_GetErrorCode says why: a
// handler's stop, memory or malformed text).
int Xml_Feed_parse(XML_Parser parser, const char *bytes, size_t length, int isFinal);

// A pushed feed: the chunks held back while a long token is open.
typedef struct Xml_Feed {
  XML_Parser parser;
  char *pending;
  size_t pendingLength;
  size_t pendingCapacity;
  int error; // the feed's own refusal, sticky: every later push returns it
} Xml_Feed;

void Xml_Feed_init(Xml_Feed *feed, XML_Parser parser);
// As Xml_Feed_parse, for chunks of any size; Error_OutOfMemory when a chunk
// could not be held back. A chunk held back reaches the handlers at a later
// push (at the latest with the final one).
int Xml_Feed_push(Xml_Feed *feed, const char *bytes, size_t length, int isFinal);
// Frees what the feed holds back (not the parser); accepts null.
void Xml_Feed_finish(Xml_Feed *feed);
