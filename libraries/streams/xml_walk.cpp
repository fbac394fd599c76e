/*
 * Turns expat's events into calls of registered callbacks and keeps the chain of open elements for
 * them. Xml_Walk_parse pushes bytes through the feed into expat, which calls the handlers here
 * before it returns; they push a node on a start, pop it on an end and pass text along with the
 * current node. Handlers cannot return a result through expat, so they record an error or a stop
 * in the walk and halt the parser, and Xml_Walk_parse turns that state into its own result.
 */
#include "libraries/streams/xml_walk.h"

#include "libraries/streams/xml_feed.h"

#include <expat.h>
#include <limits.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/uconv.h"

struct Xml_Walk {
  void *userData;
  int error;
  XML_Parser parser;
  Xml_Feed feed;
  int stop;
  // Level of the element whose nested elements are hidden. 0 means none, which no element can
  // have, as levels start at 1.
  int skipLevel;
  int level;
  int inParse;
  // Innermost open element that has a node; hidden elements get none. A node is on this chain or
  // on spareNodes, not on both, because both lists use its parent link.
  Xml_Walk_Node *current;
  Xml_Walk_Node *spareNodes; // freed nodes kept for reuse, linked by parent
  Xml_Walk_StartElementFn *starts;
  int startCount;
  Xml_Walk_EndElementFn *ends;
  int endCount;
  Xml_Walk_CharDataFn *charDatas;
  int charDataCount;
};

namespace {

void *xmlMalloc(size_t size) { return Pal_Mem_malloc(size); }
void *xmlRealloc(void *p, size_t size) { return Pal_Mem_realloc(p, size); }
void xmlFree(void *p) { Pal_Mem_free(p); }

const XML_Memory_Handling_Suite memorySuite = {xmlMalloc, xmlRealloc, xmlFree};

void destroyNode(Xml_Walk_Node *node) {
  Pal_Mem_free(node->storage);
  Pal_Mem_free(node);
}

// Puts a node aside for the next element.
void freeNode(Xml_Walk_Node *node) {
  if (node == nullptr) return;
  Xml_Walk *w = node->walker;
  node->parent = w->spareNodes;
  w->spareNodes = node;
}

void fail(Xml_Walk *w, int error) {
  // The first error is kept, so a later one cannot mask the cause. Stopping with XML_FALSE is
  // final: expat cannot be resumed after it.
  if (w->error == 0) w->error = error;
  XML_StopParser(w->parser, XML_FALSE);
}

int makeNode(Xml_Walk *w, const char *name, const char **attributes, Xml_Walk_Node **out) {
  *out = nullptr;
  // Lengths are measured once; most elements have few attributes.
  enum { KnownLengths = 32 };
  // Room for 16 name/value pairs; strings beyond that are measured a second time when they are
  // copied.
  size_t lengths[KnownLengths];
  size_t count = 0, nameBytes = Pal_strlen(name) + 1, bytes = nameBytes;
  for (; attributes[count] != nullptr; count++) {
    size_t n = Pal_strlen(attributes[count]) + 1;
    if (count < KnownLengths) lengths[count] = n;
    bytes += n;
  }
  // The pointer array goes first in the block, where it is aligned; the texts need no alignment.
  // With 8-byte pointers, an element a with id set to 7 needs 3 * 8 bytes for the array and 2 + 3
  // + 2 for the texts, 31 in all, and new storage for it is rounded up to 256.
  size_t arrayBytes = (count + 1) * sizeof(char *);
  size_t need = arrayBytes + bytes;

  Xml_Walk_Node *node = w->spareNodes;
  if (node != nullptr) {
    w->spareNodes = node->parent;
  } else {
    node = (Xml_Walk_Node *)Pal_Mem_calloc(1, sizeof *node);
    if (node == nullptr) return Error_OutOfMemory;
    node->walker = w;
  }
  if (node->storageSize < need) {
    size_t size = need < 256 ? 256 : need;
    char *storage = (char *)Pal_Mem_realloc(node->storage, size);
    // The node keeps its old storage and size and goes back on the spare list, so it can be used
    // again and Xml_Walk_destroy still finds it.
    if (storage == nullptr) {
      node->parent = w->spareNodes;
      w->spareNodes = node;
      return Error_OutOfMemory;
    }
    node->storage = storage;
    node->storageSize = size;
  }
  char **array = (char **)node->storage;
  char *text = node->storage + arrayBytes;
  memcpy(text, name, nameBytes);
  node->name = text;
  text += nameBytes;
  for (size_t i = 0; i < count; i++) {
    size_t n = i < KnownLengths ? lengths[i] : Pal_strlen(attributes[i]) + 1;
    memcpy(text, attributes[i], n);
    array[i] = text;
    text += n;
  }
  array[count] = nullptr;
  node->attributes = array;
  node->level = w->level;
  node->parent = nullptr;
  *out = node;
  return 0;
}

void XMLCALL startHandler(void *data, const XML_Char *name, const XML_Char **attributes) {
  Xml_Walk *w = (Xml_Walk *)data;
  // Hidden elements are counted as well, since their end events lower the level again.
  w->level++;
  if (w->skipLevel != 0 && w->level > w->skipLevel) return;

  Xml_Walk_Node *node;
  int error = makeNode(w, name, attributes, &node);
  if (error != 0) {
    fail(w, error);
    return;
  }
  node->parent = w->current;
  w->current = node;

  for (int i = 0; i < w->startCount; i++) {
    // Fresh for each callback, so a later one cannot undo an earlier request to skip; the
    // remaining start callbacks still see this element.
    int skip = 0;
    int result = w->starts[i](w, node, &w->stop, &skip);
    if (result != 0) {
      fail(w, result);
      return;
    }
    if (w->stop) {
      XML_StopParser(w->parser, XML_FALSE);
      return;
    }
    if (skip) w->skipLevel = w->level;
  }
}

void XMLCALL endHandler(void *data, const XML_Char *) {
  Xml_Walk *w = (Xml_Walk *)data;
  if (w->error != 0) return;
  // Expat may still report the end of an empty element after a start callback has stopped it. No
  // callback may run then, so only the counters are kept up.
  if (w->stop) {
    if (w->level == w->skipLevel) w->skipLevel = 0;
    w->level--;
    return;
  }
  // A hidden element has no node, so popping here would remove the wrong one. If the element at
  // level 2 asked to skip, its child raises the level to 3 and this branch brings it back to 2;
  // the element's own end then passes the test, runs its callbacks and clears skipLevel below.
  if (w->skipLevel != 0 && w->skipLevel < w->level) {
    w->level--;
    return;
  }
  Xml_Walk_Node *node = w->current;
  for (int i = 0; i < w->endCount; i++) {
    int result = w->ends[i](w, node, &w->stop);
    if (result != 0) {
      fail(w, result);
      return;
    }
    if (w->stop) {
      XML_StopParser(w->parser, XML_FALSE);
      // Leaves only the loop: the element has ended, so its node must still be popped and the
      // level lowered.
      break;
    }
  }
  if (node != nullptr) {
    w->current = node->parent;
    freeNode(node);
  }
  if (w->level == w->skipLevel) w->skipLevel = 0;
  w->level--;
}

void XMLCALL charHandler(void *data, const XML_Char *text, int length) {
  Xml_Walk *w = (Xml_Walk *)data;
  if (w->error != 0 || w->stop) return;
  if (w->skipLevel != 0 && w->skipLevel < w->level) return;
  // Expat may deliver one run of text in several calls, so a callback must not take a single call
  // for the whole text.
  for (int i = 0; i < w->charDataCount; i++) {
    int result = w->charDatas[i](w, w->current, text, length);
    if (result != 0) {
      fail(w, result);
      return;
    }
  }
}

// Declared encodings expat does not know itself: each single-byte code page
// of the engine, byte by byte through its table. Expat refuses a map whose
// ASCII half differs where XML needs it (the symbol fonts); the multi-byte
// and stateful encodings stay unknown.
int unknownEncoding(void *, const XML_Char *name, XML_Encoding *info) {
  int number = -1;
  if (Uconv_checkEncodingChar(name, &number) != 0) return XML_STATUS_ERROR;
  if (number < Uconv_Encoding_Cp437 || number > Uconv_Encoding_ZapfDingbats ||
      number == Uconv_Encoding_Iso2022kr || number == Uconv_Encoding_Iso2022cn)
    return XML_STATUS_ERROR;
  unsigned char bytes[256];
  uint16_t units[256];
  for (int i = 0; i < 256; i++) bytes[i] = (unsigned char)i;
  size_t consumed = 0, produced = 0;
  // produced counts bytes, so a full table is 256 units of 2 bytes, 512 in all. With any other
  // count the units would not line up with the byte values that index the map.
  if (Uconv_convert8BitToUnicode(bytes, sizeof bytes, units, sizeof units, &consumed, &produced,
                                 number) != 0 ||
      produced != sizeof units)
    return XML_STATUS_ERROR;
  for (int i = 0; i < 256; i++) info->map[i] = units[i];
  info->data = nullptr;
  // Map entries taken from 16-bit units are never negative, so expat sees no multi-byte sequences
  // and needs no convert function.
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

int create(Xml_Walk **out, const char *separator, bool namespaces) {
  Xml_Walk *w = (Xml_Walk *)Pal_Mem_calloc(1, sizeof *w);
  if (w == nullptr) return Error_OutOfMemory;
  // Without namespaces separator may be null and is not read; the null passed to expat in its
  // place turns namespace processing off.
  XML_Char sep[2] = {namespaces ? separator[0] : '\0', '\0'};
  w->parser = XML_ParserCreate_MM(nullptr, &memorySuite, namespaces ? sep : nullptr);
  if (w->parser == nullptr) {
    Pal_Mem_free(w);
    return Xml_Error_ParserCreate;
  }
  XML_SetStartElementHandler(w->parser, startHandler);
  XML_SetEndElementHandler(w->parser, endHandler);
  XML_SetCharacterDataHandler(w->parser, charHandler);
  XML_SetUserData(w->parser, w);
  XML_SetUnknownEncodingHandler(w->parser, unknownEncoding, nullptr);
  Xml_Feed_init(&w->feed, w->parser);
  *out = w;
  return 0;
}

template <typename Fn> int appendCallback(Fn **array, int *count, Fn callback) {
  // The result is stored only once it is known to be good, so a failed registration leaves the
  // earlier callbacks and their count in place.
  Fn *grown = (Fn *)Pal_Mem_realloc(*array, (size_t)(*count + 1) * sizeof(Fn));
  if (grown == nullptr) return Error_OutOfMemory;
  grown[(*count)++] = callback;
  *array = grown;
  return 0;
}

} // namespace

int Xml_Walk_create(Xml_Walk **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  return create(out, ":", true);
}

int Xml_Walk_createWithNSSep(Xml_Walk **out, const char *separator) {
  if (out == nullptr || separator == nullptr) return Error_MissingArgument;
  *out = nullptr;
  return create(out, separator, true);
}

int Xml_Walk_createWithCustomNS(Xml_Walk **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  return create(out, nullptr, false);
}

int Xml_Walk_registerStartElementEvent(Xml_Walk *w, Xml_Walk_StartElementFn callback) {
  if (w == nullptr || callback == nullptr) return Error_MissingArgument;
  return appendCallback(&w->starts, &w->startCount, callback);
}

int Xml_Walk_registerEndElementEvent(Xml_Walk *w, Xml_Walk_EndElementFn callback) {
  if (w == nullptr || callback == nullptr) return Error_MissingArgument;
  return appendCallback(&w->ends, &w->endCount, callback);
}

int Xml_Walk_registerCharDataEvent(Xml_Walk *w, Xml_Walk_CharDataFn callback) {
  if (w == nullptr || callback == nullptr) return Error_MissingArgument;
  return appendCallback(&w->charDatas, &w->charDataCount, callback);
}

void Xml_Walk_setUserData(Xml_Walk *w, void *data) {
  // Null data is ignored and leaves the earlier pointer set.
  if (w != nullptr && data != nullptr) w->userData = data;
}

void *Xml_Walk_getUserData(Xml_Walk *w) { return w != nullptr ? w->userData : nullptr; }

int Xml_Walk_parse(Xml_Walk *w, const char *bytes, size_t length, int isFinal) {
  // bytes must not be null even for an empty final chunk.
  if (w == nullptr || bytes == nullptr) return Error_MissingArgument;
  if (w->error != 0) return w->error;
  if (length == 0 && !isFinal) return 0;

  w->inParse = 1;
  int status = Xml_Feed_push(&w->feed, bytes, length, isFinal);
  w->inParse = 0;

  // A handler's error comes first: it halted expat, so status would only say
  // Xml_Error_NotWellFormed and hide the callback's own code.
  if (w->error != 0) return w->error;
  if (status == 0) return 0;
  // The feed's own refusals, a token too long or no memory to hold a chunk back, are not expat
  // errors and are kept as they are.
  if (status != Xml_Error_NotWellFormed) {
    w->error = status;
    return w->error;
  }
  switch (XML_GetErrorCode(w->parser)) {
    case XML_ERROR_NO_MEMORY:
      w->error = Error_OutOfMemory;
      return w->error;
    // Aborted with no error recorded means that a callback set stop, which counts as success.
    case XML_ERROR_ABORTED:
      return 0;
    default:
      w->error = Xml_Error_NotWellFormed;
      return w->error;
  }
}

int Xml_Walk_Node_getLevel(const Xml_Walk_Node *node) { return node != nullptr ? node->level : 0; }

Xml_Walk_Node *Xml_Walk_Node_getParent(const Xml_Walk_Node *node) {
  return node != nullptr ? node->parent : nullptr;
}

const char *Xml_Walk_Node_getName(const Xml_Walk_Node *node) {
  return node != nullptr ? node->name : "";
}

char **Xml_Walk_Node_getAttributes(const Xml_Walk_Node *node) {
  return node != nullptr ? node->attributes : nullptr;
}

void Xml_Walk_destroy(Xml_Walk *w) {
  if (w == nullptr) return;
  // Must not run inside a callback, since it frees the parser that is making the call.
  if (w->parser != nullptr) XML_ParserFree(w->parser);
  Xml_Feed_finish(&w->feed);
  Pal_Mem_free(w->starts);
  Pal_Mem_free(w->ends);
  Pal_Mem_free(w->charDatas);
  // Elements are still open here when the parse failed, was stopped or never reached the end of
  // the document.
  while (w->current != nullptr) {
    Xml_Walk_Node *parent = w->current->parent;
    destroyNode(w->current);
    w->current = parent;
  }
  while (w->spareNodes != nullptr) {
    Xml_Walk_Node *next = w->spareNodes->parent;
    destroyNode(w->spareNodes);
    w->spareNodes = next;
  }
  Pal_Mem_free(w);
}

const char *Xml_Utils_getAttribute(char **attributes, const char *name) {
  if (attributes == nullptr || name == nullptr) return nullptr;
  // Steps over whole pairs so that a value is not taken for a name: in id, name, name, x a search
  // for name skips the value of id and returns x.
  for (char **a = attributes; a[0] != nullptr && a[1] != nullptr; a += 2)
    if (Pal_strcmp(a[0], name) == 0) return a[1];
  return nullptr;
}
