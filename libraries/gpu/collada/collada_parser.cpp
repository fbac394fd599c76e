// The COLLADA reader's framework: the streaming parse with its handler
// stack, the element text and number lists. (The loader that turns the
// finished scene into controls is the UI's: ui/interfaces/content_load.cpp.)
#include "libraries/gpu/collada/collada.h"

#include <expat.h>
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/gpu/collada/collada_elements.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/streams/xml_feed.h"

// One record of the handler stack, linked to the record below it through parent.
// Collada_Parser_attach pushes a record for an element whose content needs its own callbacks, and
// Collada_Parser_detach pops it, which brings back the callbacks of the enclosing element. The
// expat callbacks pass the workItem of the top record to the handler they call. The record owns
// elementName but not workItem.
struct Collada_AttachInfo {
  Collada_AttachInfo *parent;
  Collada_StartFn start;
  Collada_EndFn end;
  void *workItem;
  char *elementName;
};

// State of one parse. start and end repeat the callbacks held in current and must change together
// with it, which attach and detach see to. context and url are borrowed: destroy frees neither, so
// the caller keeps them alive as long as the parser.
struct Collada_Parser {
  Kelda_Context *context;
  Collada_AttachInfo *current;
  Collada_StartFn start;
  Collada_EndFn end;
  XML_Parser xml;
  File *file;
  // Text gathered since the last start or end tag, null until some arrives. textLength leaves out
  // the closing nul, textCapacity includes it.
  char *text;
  int32_t textLength;
  size_t textCapacity;
  const Url *url;
  Collada_Root *root;
  int refused; // a DOCTYPE, or text beyond its cap
};

namespace {

const int ReadBlock = 4096;


void clearText(Collada_Parser *p) {
  Pal_Mem_free(p->text);
  p->text = nullptr;
  p->textLength = 0;
  p->textCapacity = 0;
}

// XML_FALSE makes the stop final rather than resumable. Expat may still deliver a few callbacks
// afterwards, so onText tests the flag as well, and Collada_Parser_parse tests it last to return
// no scene even when a root was built.
void refuse(Collada_Parser *p) {
  p->refused = 1;
  XML_StopParser(p->xml, XML_FALSE);
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attributes) {
  Collada_Parser *p = (Collada_Parser *)data;
  // Text that came before a child element is dropped here. For an element holding 1, then a child
  // holding 2, then 3, the child's end handler sees "2" and the outer one sees "3".
  clearText(p);
  if (p->start) p->start(p, name, attributes, Collada_AttachInfo_workItem(p->current));
  // The root's handlers are attached after p->start has run, so they are not called for the
  // COLLADA start tag itself, just for the elements inside it. Once a root exists no second one is
  // made.
  if (p->root == nullptr && strcmp(name, "COLLADA") == 0) {
    Collada_Root *root = nullptr;
    if (Collada_Root_create(p->context, p->url, &root, attributes)) {
      p->root = root;
      Collada_Root_attach(p, "COLLADA", root);
    }
  }
}

void XMLCALL onEnd(void *data, const XML_Char *name) {
  Collada_Parser *p = (Collada_Parser *)data;
  // With an end handler set nothing is popped here: detaching is left to that handler. A record
  // without one is popped when an element of its name closes.
  if (p->end) p->end(p, name, Collada_AttachInfo_workItem(p->current));
  else if (Collada_AttachInfo_isElement(p->current, name)) Collada_Parser_detach(p);
  // This must follow the handler, which reads the text through Collada_Parser_text. The buffer
  // dies here, so a handler copies what it wants to keep.
  clearText(p);
}

void XMLCALL onText(void *data, const XML_Char *s, int len) {
  Collada_Parser *p = (Collada_Parser *)data;
  if (len <= 0 || p->refused) return;
  size_t need = (size_t)p->textLength + (size_t)len + 1;
  // need counts the closing nul, so a text of exactly Collada_MaxText characters still passes.
  if (need > (size_t)Collada_MaxText + 1) {
    refuse(p);
    return;
  }
  if (need > p->textCapacity) {
    size_t capacity = p->textCapacity ? p->textCapacity : 64;
    while (capacity < need) capacity *= 2;
    // Doubling from 64, a need of 100 gives 128. Near the cap the doubled size is cut back, and it
    // still holds need because of the test above.
    if (capacity > (size_t)Collada_MaxText + 1) capacity = (size_t)Collada_MaxText + 1;
    char *grown = (char *)Pal_Mem_realloc(p->text, capacity);
    if (grown == nullptr) return; // the text of this element is lost
    p->text = grown;
    p->textCapacity = capacity;
  }
  memcpy(p->text + p->textLength, s, (size_t)len);
  p->textLength += len;
  p->text[p->textLength] = 0;
}

// Model files need no document type: refusing one means no entity is ever
// declared, expanded or fetched.
void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
  refuse((Collada_Parser *)data);
}

// Expat's own allocations go through the platform allocator by way of these three.
void *mallocFn(size_t n) { return Pal_Mem_malloc(n); }
void *reallocFn(void *p, size_t n) { return Pal_Mem_realloc(p, n); }
void freeFn(void *p) { Pal_Mem_free(p); }

int isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls fn for each white-space separated token of text, at most maximum
// times when maximum >= 0; the number of tokens visited.
template <typename Fn> int forEachToken(const char *text, int maximum, Fn fn) {
  int n = 0;
  const char *s = text;
  while (*s && (maximum < 0 || n < maximum)) {
    while (isSpace(*s)) s++;
    // Trailing white space ends the loop here, so " 1 2 " counts as two tokens and not three.
    if (!*s) break;
    // The token is not closed with a nul: s runs on to the end of the whole text, so fn has to
    // stop at white space by itself.
    fn(s, n);
    n++;
    while (*s && !isSpace(*s)) s++;
  }
  return n;
}

} // namespace

/* ---- handler records --------------------------------------------------------------------- */

Collada_AttachInfo *Collada_AttachInfo_create(Collada_AttachInfo *parent, const char *name,
                                              Collada_StartFn start, Collada_EndFn end, void *workItem) {
  if (name == nullptr) return nullptr;
  Collada_AttachInfo *info = (Collada_AttachInfo *)Pal_Mem_calloc(1, sizeof *info);
  if (info == nullptr) return nullptr;
  // A copy is needed because a name handed out by expat is valid during its callback only.
  info->elementName = Ustring_strdup(name);
  if (info->elementName == nullptr) {
    Pal_Mem_free(info);
    return nullptr;
  }
  info->parent = parent;
  info->start = start;
  info->end = end;
  info->workItem = workItem;
  return info;
}

void Collada_AttachInfo_destroy(Collada_AttachInfo *info) {
  if (info == nullptr) return;
  Pal_Mem_free(info->elementName);
  Pal_Mem_free(info);
}

Collada_AttachInfo *Collada_AttachInfo_parent(const Collada_AttachInfo *info) { return info ? info->parent : nullptr; }
Collada_StartFn Collada_AttachInfo_getStart(const Collada_AttachInfo *info) { return info ? info->start : nullptr; }
Collada_EndFn Collada_AttachInfo_getEnd(const Collada_AttachInfo *info) { return info ? info->end : nullptr; }
void *Collada_AttachInfo_workItem(const Collada_AttachInfo *info) { return info ? info->workItem : nullptr; }
int Collada_AttachInfo_isElement(const Collada_AttachInfo *info, const char *name) {
  return info && name && strcmp(info->elementName, name) == 0;
}

/* ---- the reader ----------------------------------------------------------------------------- */

int Collada_Parser_create(Kelda_Context *context, const Url *url, Collada_Parser **out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (url == nullptr) return 0;
  Collada_Parser *p = (Collada_Parser *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return 0;
  p->context = context;
  p->url = url;
  const XML_Memory_Handling_Suite memory = {mallocFn, reallocFn, freeFn};
  // The encoding given here overrides the one the document declares. No namespace processing is
  // asked for, so element names arrive as written.
  p->xml = XML_ParserCreate_MM("utf-8", &memory, nullptr);
  if (p->xml == nullptr) {
    Pal_Mem_free(p);
    return 0;
  }
  XML_SetUserData(p->xml, p);
  XML_SetElementHandler(p->xml, onStart, onEnd);
  XML_SetCharacterDataHandler(p->xml, onText);
  XML_SetStartDoctypeDeclHandler(p->xml, onDoctype);
  int err = File_open(url, 1, &p->file, nullptr, Pal_Thread_context(Pal_Thread_self(nullptr)));
  if (err) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    Collada_Parser_destroy(p);
    return 0;
  }
  *out = p;
  return 1;
}

// Runs the parse and builds the scene, which the caller then owns; the root stays with the parser.
// A read or syntax error ends the loop without discarding the root built so far, which still goes
// to Collada_Root_makeScene3D.
Scene3D *Collada_Parser_parse(Collada_Parser *parser) {
  if (parser == nullptr || parser->xml == nullptr) return nullptr;
  // Read until the file lends nothing more; the empty read sends the final
  // flag.
  Xml_Feed feed;
  Xml_Feed_init(&feed, parser->xml);
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    if (File_read(parser->file, ReadBlock, &data, &length)) break;
    int last = length == 0;
    int ok = Xml_Feed_push(&feed, (const char *)data, length, last) == 0;
    // File_readDone stands first in the test so that the lent block is given back even when the
    // feed failed or this was the last read.
    if (File_readDone(parser->file, length) || !ok || last) break;
  }
  Xml_Feed_finish(&feed);
  while (parser->current) Collada_Parser_detach(parser);
  clearText(parser);
  if (parser->refused || parser->root == nullptr) return nullptr;
  Scene3D *scene = nullptr;
  Collada_Root_makeScene3D(parser->root, &scene);
  return scene;
}

// Also the cleanup of Collada_Parser_create when the file does not open, so the stack, root and
// text may all still be null.
void Collada_Parser_destroy(Collada_Parser *parser) {
  if (parser == nullptr) return;
  while (parser->current) Collada_Parser_detach(parser);
  Collada_Root_destroy(parser->root);
  (void)File_close(parser->file); // read only: nothing to tell
  if (parser->xml) XML_ParserFree(parser->xml);
  Pal_Mem_free(parser->text);
  Pal_Mem_free(parser);
}

int Collada_Parser_attach(Collada_Parser *parser, const char *elementName, Collada_StartFn start,
                          Collada_EndFn end, void *workItem) {
  if (parser == nullptr || elementName == nullptr) return 0;
  // The present top becomes the parent. If the record cannot be made, the stack and the active
  // callbacks stay as they were.
  Collada_AttachInfo *info = Collada_AttachInfo_create(parser->current, elementName, start, end, workItem);
  if (info == nullptr) return 0;
  parser->current = info;
  parser->start = start;
  parser->end = end;
  return 1;
}

int Collada_Parser_detach(Collada_Parser *parser) {
  if (parser == nullptr || parser->current == nullptr) return 0;
  Collada_AttachInfo *popped = parser->current;
  parser->current = popped->parent;
  // The getters accept null, so popping the last record leaves both callbacks null.
  parser->start = Collada_AttachInfo_getStart(parser->current);
  parser->end = Collada_AttachInfo_getEnd(parser->current);
  Collada_AttachInfo_destroy(popped);
  return 1;
}

// Valid until the next start or end tag, and null for an element without text.
char *Collada_Parser_text(Collada_Parser *parser) { return parser ? parser->text : nullptr; }
Collada_Root *Collada_Parser_root(Collada_Parser *parser) { return parser ? parser->root : nullptr; }
const Url *Collada_Parser_url(Collada_Parser *parser) { return parser ? parser->url : nullptr; }
Kelda_Context *Collada_Parser_context(Collada_Parser *parser) { return parser ? parser->context : nullptr; }

// The flag goes to the root of the moment, which is null until the COLLADA element has been read.
void Collada_Parser_ownsScene(Collada_Parser *parser, int flag) {
  if (parser) Collada_Root_ownsScene(parser->root, flag);
}

// With null values this just counts, so a caller can size its array first. For the text "4 5 6",
// null values give 3, while a maximum of 2 stores 4 and 5 and returns 2. A negative maximum stores
// nothing.
int Collada_Parser_textToIntArray(Collada_Parser *parser, int32_t *values, int maximum) {
  if (parser == nullptr || parser->text == nullptr) return 0;
  if (values == nullptr) return forEachToken(parser->text, -1, [](const char *, int) {});
  return forEachToken(parser->text, maximum < 0 ? 0 : maximum,
                      [values](const char *token, int i) { values[i] = Pal_atoi(token); });
}

// Follows the same count-then-fill contract as the integer version.
int Collada_Parser_textToFloatArray(Collada_Parser *parser, float *values, int maximum) {
  if (parser == nullptr || parser->text == nullptr) return 0;
  if (values == nullptr) return forEachToken(parser->text, -1, [](const char *, int) {});
  return forEachToken(parser->text, maximum < 0 ? 0 : maximum,
                      [values](const char *token, int i) { values[i] = (float)Pal_atof(token); });
}
