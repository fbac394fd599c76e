// The Atom news-feed reader; see newsfeed.h.
#include "libraries/network/cloud/newsfeed.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/fs_network.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/streams/xml_walk.h"

namespace {

// isAtom expects an element name to be the namespace, a colon and the local name, so an Atom title
// must read as this text followed by ":title".
const char AtomNs[] = "http://www.w3.org/2005/Atom";

// The document node is the root of the tree. A holder stands outside the child lists and carries
// an element's attributes as its own children.
enum NodeType { Node_Holder = 0, Node_Element = 1, Node_Attribute = 2, Node_Text = 3, Node_Document = 4 };

} // namespace

// One shape serves all node types. Children form a linked list from first to last, and a node owns
// its name, text, holder and children, which destroyTree releases together.
struct Newsfeed_Node {
  Newsfeed_Node *first, *last, *next, *previous, *parent;
  char *name;
  int type;
  Newsfeed_Node *holder; // an element's attribute holder
  char *text;   // attribute value or character data
  // length leaves out the terminating NUL while capacity counts it; both are 0 as long as text is
  // null.
  size_t length, capacity;
};

// Data takes one path into the tree: Newsfeed_parse feeds the walker, the walker calls onStart,
// onText and onEnd, and these grow the tree at current. Newsfeed_begin has to come first because
// it makes the root and the walker. closeNewsfeed returns everything but the context and the
// handler to the idle state.
struct Newsfeed {
  Kelda_Context *context;
  Newsfeed_Handler handler;
  int hasHandler;
  Url *baseUrl;
  File *file;
  // It is -1 while unknown. Only a positive value lets the byte count decide which chunk is the
  // last.
  int64_t totalLength;
  uint64_t received;
  Xml_Walk *walker;
  // current is the innermost open element, or the document node when none is open. It points into
  // the tree and owns nothing.
  Newsfeed_Node *root, *current;
  int depth;
  int finished; // the walk saw its final chunk without error
  // Set by the first error and kept until closeNewsfeed, so that Newsfeed_parse refuses further
  // chunks.
  int failed;
};

namespace {

// The child must be new to any list with a null next, because only the old last node's next is
// written here.
void appendChild(Newsfeed_Node *parent, Newsfeed_Node *child) {
  child->parent = parent;
  child->previous = parent->last;
  if (parent->last != nullptr) parent->last->next = child;
  else parent->first = child;
  parent->last = child;
}

// The zeroed allocation gives the null links and zero lengths that appendChild and appendText
// count on. A null name stays null, as for text, holder and document nodes.
Newsfeed_Node *newNode(int type, const char *name, size_t nameLength) {
  Newsfeed_Node *n = (Newsfeed_Node *)Pal_Mem_calloc(1, sizeof(Newsfeed_Node));
  if (n == nullptr) return nullptr;
  n->type = type;
  if (name != nullptr) {
    n->name = (char *)Pal_Mem_malloc(nameLength + 1);
    if (n->name == nullptr) {
      Pal_Mem_free(n);
      return nullptr;
    }
    memcpy(n->name, name, nameLength);
    n->name[nameLength] = 0;
  }
  return n;
}

// Frees a subtree without recursion: every node's holder and children are
// spliced into the work list before the node goes.
void destroyTree(Newsfeed_Node *top) {
  if (top == nullptr) return;
  // Cutting top off from its siblings keeps the work list to this subtree.
  top->next = nullptr;
  Newsfeed_Node *work = top;
  while (work != nullptr) {
    Newsfeed_Node *n = work;
    work = n->next;
    if (n->holder != nullptr) {
      // A holder is never put in a child list, so its next is free to link it into the work list.
      // Its attributes follow when it is taken off in turn.
      n->holder->next = work;
      work = n->holder;
    }
    if (n->first != nullptr) {
      // The children are already chained through next, so joining the tail moves them all at once:
      // children A, B before work W give A, B, W.
      n->last->next = work;
      work = n->first;
    }
    Pal_Mem_free(n->name);
    Pal_Mem_free(n->text);
    Pal_Mem_free(n);
  }
}

bool appendText(Newsfeed_Node *n, const char *text, size_t length) {
  // The extra 1 is for the NUL. With 60 bytes stored in a capacity of 64, adding 10 needs 71, so
  // the buffer doubles to 128.
  if (n->length + length + 1 > n->capacity) {
    size_t want = n->capacity == 0 ? 64 : n->capacity * 2;
    while (want < n->length + length + 1) want *= 2;
    // The old pointer stays in the node until the new one is known to be good; after a failure the
    // text is still owned and freed with the node.
    char *grown = (char *)Pal_Mem_realloc(n->text, want);
    if (grown == nullptr) return false;
    n->text = grown;
    n->capacity = want;
  }
  memcpy(n->text + n->length, text, length);
  n->length += length;
  n->text[n->length] = 0;
  return true;
}

// The element is completed with its attributes before it is linked into the tree, so each failure
// path can free it without leaving a pointer behind. The nonzero result ends the walk.
int onStart(Xml_Walk *walker, Xml_Walk_Node *node, int *, int *) {
  Newsfeed *f = (Newsfeed *)Xml_Walk_getUserData(walker);
  // The document element opens at depth 0, so 256 elements may be open and the next start tag is
  // refused.
  if (f->depth >= Newsfeed_MaxDepth) return Xml_Error_NotWellFormed;
  const char *name = Xml_Walk_Node_getName(node);
  Newsfeed_Node *e = newNode(Node_Element, name, strlen(name));
  if (e == nullptr) return Error_OutOfMemory;
  e->holder = newNode(Node_Holder, nullptr, 0);
  if (e->holder == nullptr) {
    destroyTree(e);
    return Error_OutOfMemory;
  }
  char **attributes = Xml_Walk_Node_getAttributes(node);
  // The attributes are a flat, null-ended list of name, value, name, value, hence the step of two.
  for (int i = 0; attributes != nullptr && attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    Newsfeed_Node *a = newNode(Node_Attribute, attributes[i], strlen(attributes[i]));
    if (a == nullptr || !appendText(a, attributes[i + 1], strlen(attributes[i + 1]))) {
      // The attribute is not yet under the holder and needs its own release; it may be null, which
      // destroyTree accepts.
      destroyTree(a);
      destroyTree(e);
      return Error_OutOfMemory;
    }
    appendChild(e->holder, a);
  }
  appendChild(f->current, e);
  f->current = e;
  f->depth++;
  return 0;
}

int onEnd(Xml_Walk *walker, Xml_Walk_Node *, int *) {
  Newsfeed *f = (Newsfeed *)Xml_Walk_getUserData(walker);
  // The document node has no parent, so current cannot climb above the root.
  if (f->current->parent != nullptr) f->current = f->current->parent;
  f->depth--;
  return 0;
}

int onText(Xml_Walk *walker, Xml_Walk_Node *, const char *text, int length) {
  Newsfeed *f = (Newsfeed *)Xml_Walk_getUserData(walker);
  if (length <= 0) return 0;
  Newsfeed_Node *last = f->current->last;
  // Text that arrives in pieces is joined: "ab" then "cd" becomes one node "abcd". A child element
  // in between starts a new text node.
  if (last == nullptr || last->type != Node_Text) {
    last = newNode(Node_Text, nullptr, 0);
    if (last == nullptr) return Error_OutOfMemory;
    appendChild(f->current, last);
  }
  return appendText(last, text, (size_t)length) ? 0 : Error_OutOfMemory;
}

// This also runs on a half-started reader and when nothing is open, so the pointers are cleared as
// they are released and a second call finds nothing to free.
void closeNewsfeed(Newsfeed *f) {
  Xml_Walk_destroy(f->walker);
  f->walker = nullptr;
  destroyTree(f->root);
  f->root = f->current = nullptr;
  if (f->file != nullptr) Error_signalOomIfOom(File_close(f->file));
  f->file = nullptr;
  Url_destroy(f->baseUrl);
  f->baseUrl = nullptr;
  f->received = 0;
  f->totalLength = -1;
  f->depth = 0;
  f->finished = 0;
  f->failed = 0;
}

// Is the node the Atom element of the local name?
bool isAtom(const Newsfeed_Node *n, const char *local) {
  if (n == nullptr || n->type != Node_Element) return false;
  size_t ns = sizeof AtomNs - 1;
  // The colon is looked at only after the whole prefix has matched, so a name shorter than the
  // namespace is never read past its end.
  return strncmp(n->name, AtomNs, ns) == 0 && n->name[ns] == ':' && strcmp(n->name + ns + 1, local) == 0;
}

// An element's value: the text of its first character-data child (a copy).
char *Xml_Node_getValue(const Newsfeed_Node *n) {
  if (n == nullptr) return nullptr;
  if (n->type == Node_Attribute || n->type == Node_Text) {
    char *out = (char *)Pal_Mem_malloc(n->length + 1);
    if (out != nullptr) {
      // A node without text yields an empty string here, not null; null means no value or no
      // memory.
      if (n->length != 0) memcpy(out, n->text, n->length);
      out[n->length] = 0;
    }
    return out;
  }
  if (n->type != Node_Element) return nullptr;
  for (const Newsfeed_Node *c = n->first; c != nullptr; c = c->next)
    if (c->type == Node_Text) return Xml_Node_getValue(c);
  return nullptr;
}

char *attributeOf(const Newsfeed_Node *e, const char *name) {
  if (e == nullptr || e->holder == nullptr) return nullptr;
  for (const Newsfeed_Node *a = e->holder->first; a != nullptr; a = a->next)
    if (strcmp(a->name, name) == 0) return Xml_Node_getValue(a);
  return nullptr;
}

// Takes ownership of value, even when it is null. For a repeated element the last one counts:
// titles "a" and "b" deliver "b", and a later title without text clears the field.
void replace(char **field, char *value) {
  Pal_Mem_free(*field);
  *field = value;
}

// A link resolved against the feed's URL, as UTF-8 text; null for an
// empty, missing or unparsable text.
char *resolve(const Newsfeed *f, const char *text) {
  if (text == nullptr || text[0] == 0) return nullptr;
  Url *ref = Url_createFromUtf8(text);
  if (ref == nullptr) return nullptr;
  // Without a base, or when resolving gives nothing, the link is delivered as parsed.
  Url *full = f->baseUrl != nullptr ? Url_resolve(f->baseUrl, ref) : nullptr;
  char *out = Url_toUtf8String(full != nullptr ? full : ref, Url_All);
  Url_destroy(full);
  Url_destroy(ref);
  return out;
}

const Newsfeed_Node *documentElement(const Newsfeed *f) {
  if (f->root == nullptr) return nullptr;
  for (const Newsfeed_Node *n = f->root->first; n != nullptr; n = n->next)
    if (n->type == Node_Element) return n;
  return nullptr;
}

// Leaves *p at the first unread character and returns the digits read, 0 for none. With a limit of
// 2, "123" gives 12 and stops at "3". The limit also keeps the sum within int.
int readNumber(const char **p, int maxDigits, int *out) {
  int v = 0, digits = 0;
  while (**p >= '0' && **p <= '9' && digits < maxDigits) {
    v = v * 10 + (**p - '0');
    (*p)++;
    digits++;
  }
  *out = v;
  return digits;
}

// Runs as the open file's callback with the reader as its data. It returns 1 to go on, and 0 after
// a parse error or at the end of the download.
int fetchNewsfeed(void *data, uint32_t event, void *record) {
  Newsfeed *f = (Newsfeed *)data;
  HttpFss_FetchEvent *r = (HttpFss_FetchEvent *)record;
  switch (event) {
    case 1:
    case 2: {
      f->totalLength = -1;
      // f->file is null until the open has set it, so the response in the event record is
      // preferred.
      File *file = r != nullptr && r->response != nullptr ? r->response : f->file;
      void *value = nullptr;
      if (file != nullptr && File_getInfo(file, File_Info_Length, &value) == 0 && value != nullptr &&
          *(uint64_t *)value != 0 && *(uint64_t *)value < (uint64_t)INT64_MAX)
        f->totalLength = (int64_t) * (uint64_t *)value;
      return 1;
    }
    case HttpFss_Event_Data: {
      size_t length = r != nullptr ? r->count : 0;
      const char *bytes = r != nullptr ? (const char *)r->data : nullptr;
      // Counted before the parse, so that the size check there already includes this chunk.
      f->received += length;
      // With a known length of 1000, chunks of 600 and 400 make the second one final. Without a
      // length, an empty chunk marks the end.
      int final = (f->totalLength <= 0 && length == 0) ||
                  (f->totalLength > 0 && f->received >= (uint64_t)f->totalLength);
      return Newsfeed_parse(f, bytes, bytes != nullptr ? length : 0, final) == 0 ? 1 : 0;
    }
    case HttpFss_Event_Complete:
      // When no chunk was recognised as final, an empty final one ends the document here, which
      // lets the walker judge whether it is complete.
      if (!f->finished && !f->failed) Newsfeed_parse(f, nullptr, 0, 1);
      // Nothing is delivered from a partial tree, and an error from the metadata handler also
      // holds back the entries.
      if (f->finished && Newsfeed_requestMetaData(f) == 0) Newsfeed_requestEntryData(f);
      return 0;
    case HttpFss_Event_Error:
      return 0;
    default:
      return 1;
  }
}

} // namespace

int64_t Newsfeed_makeTime(const char *text) {
  if (text == nullptr) return 0;
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  int fields[6] = {};
  int read = 0;
  const char separators[6] = {'-', '-', 'T', ':', ':', 0};
  // Reading stops at the first missing number or separator and keeps what it has: "2012-03" leaves
  // read at 2 and yields the start of 1 March 2012.
  for (int i = 0; i < 6; i++) {
    if (readNumber(&p, i == 0 ? 6 : 2, &fields[i]) == 0) break;
    read++;
    if (i < 5) {
      if (*p == separators[i] || (i == 2 && (*p == 't' || *p == ' '))) p++;
      else break;
    }
  }
  if (read == 0) return 0;
  // Fractions of a second are skipped, not rounded.
  if (read == 6 && *p == '.')
    for (p++; *p >= '0' && *p <= '9'; p++) {
    }
  int64_t offset = 0;
  if (read == 6 && (*p == '+' || *p == '-')) {
    int sign = *p == '-' ? -1 : 1, hh = 0, mm = 0;
    p++;
    if (readNumber(&p, 2, &hh) == 2) {
      if (*p == ':') p++;
      readNumber(&p, 2, &mm);
      // The offset is how far local time is ahead of UTC, so it is subtracted at the end:
      // 05:06:07+01:00 gives 3600 and thus 04:06:07 UTC.
      offset = sign * ((int64_t)hh * 3600 + (int64_t)mm * 60);
    }
  }
  Pal_tm tm = {};
  // Years count from 1900 and months from 0, so March 2012 becomes 112 and 2.
  tm.year = fields[0] - 1900;
  tm.mon = fields[1] > 0 ? fields[1] - 1 : 0;
  tm.mday = fields[2] > 0 ? fields[2] : 1;
  tm.hour = fields[3];
  tm.min = fields[4];
  tm.sec = fields[5];
  if (read < 2) tm.mon = 0;
  if (read < 3) tm.mday = 1;
  return Time_mktimeUtc(&tm) - offset;
}

int Newsfeed_create(Kelda_Context *ctx, Newsfeed **feed) {
  if (feed == nullptr) return Error_BadArgument;
  *feed = nullptr;
  Newsfeed *f = (Newsfeed *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  f->context = ctx;
  f->totalLength = -1;
  *feed = f;
  return 0;
}

void Newsfeed_setHandler(Newsfeed *feed, const Newsfeed_Handler *handler) {
  if (feed == nullptr) return;
  feed->hasHandler = handler != nullptr;
  if (handler != nullptr) feed->handler = *handler;
}

int Newsfeed_begin(Newsfeed *f, const char *baseUrlUtf8) {
  if (f == nullptr) return Error_BadArgument;
  closeNewsfeed(f);
  if (baseUrlUtf8 != nullptr) {
    f->baseUrl = Url_createFromUtf8(baseUrlUtf8);
    if (f->baseUrl == nullptr) return Error_BadArgument;
  }
  f->root = f->current = newNode(Node_Document, nullptr, 0);
  int err = f->root == nullptr ? Error_OutOfMemory : Xml_Walk_create(&f->walker);
  if (err == 0) err = Xml_Walk_registerStartElementEvent(f->walker, onStart);
  if (err == 0) err = Xml_Walk_registerEndElementEvent(f->walker, onEnd);
  if (err == 0) err = Xml_Walk_registerCharDataEvent(f->walker, onText);
  if (err != 0) {
    closeNewsfeed(f);
    return err;
  }
  // The walker's callbacks find the reader through this pointer, so it must be set before the
  // first parse.
  Xml_Walk_setUserData(f->walker, f);
  return 0;
}

int Newsfeed_parse(Newsfeed *f, const char *bytes, size_t length, int isFinal) {
  if (f == nullptr || f->walker == nullptr) return Error_BadArgument;
  if (f->failed) return Xml_Error_NotWellFormed;
  // A running total of exactly the limit still passes. The total comes from the download callback;
  // the chunk's length is checked by itself as well.
  if ((uint64_t)f->received > Newsfeed_MaxBytes || length > Newsfeed_MaxBytes) {
    f->failed = 1;
    return File_Err_TooLarge;
  }
  int err = Xml_Walk_parse(f->walker, bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0, isFinal);
  if (err != 0) f->failed = 1;
  else if (isFinal) f->finished = 1;
  return err;
}

int Newsfeed_complete(const Newsfeed *f) { return f != nullptr && f->finished && !f->failed; }

int Newsfeed_read(Newsfeed *f, const char *urlUtf8) {
  if (f == nullptr || urlUtf8 == nullptr) return Error_BadArgument;
  int err = Newsfeed_begin(f, urlUtf8);
  if (err != 0) return err;
  File_OpenRequest request;
  Fs_initialiseOpenData(f->baseUrl, (uint32_t)File_Mode_Read | (uint32_t)File_Request_Direct | (uint32_t)File_Request_NonBlocking, f->context,
                        &request);
  request.nonBlockCallback = fetchNewsfeed;
  // The callback keeps using f while the file is open, which is why closeNewsfeed closes the file
  // before Newsfeed_destroy frees the reader.
  request.nonBlockData = f;
  request.fetchValue = 2;
  request.entryFlag = 1;
  request.eventBits = 31;
  err = File_openX(&f->file, &request);
  if (err != 0) closeNewsfeed(f);
  return err;
}

int Newsfeed_requestMetaData(Newsfeed *f) {
  if (f == nullptr || !f->hasHandler || f->handler.onMetaData == nullptr) return 0;
  const Newsfeed_Node *feed = documentElement(f);
  if (!isAtom(feed, "feed")) return 0;
  char *title = nullptr, *id = nullptr, *updated = nullptr;
  for (const Newsfeed_Node *c = feed->first; c != nullptr; c = c->next) {
    if (isAtom(c, "title")) replace(&title, Xml_Node_getValue(c));
    else if (isAtom(c, "id")) replace(&id, Xml_Node_getValue(c));
    else if (isAtom(c, "updated")) replace(&updated, Xml_Node_getValue(c));
  }
  int err = f->handler.onMetaData(f->handler.data, title, id, Newsfeed_makeTime(updated));
  Pal_Mem_free(title);
  Pal_Mem_free(id);
  Pal_Mem_free(updated);
  return err;
}

int Newsfeed_requestEntryData(Newsfeed *f) {
  if (f == nullptr || !f->hasHandler || f->handler.onEntryData == nullptr) return 0;
  const Newsfeed_Node *feed = documentElement(f);
  if (!isAtom(feed, "feed")) return 0;
  for (const Newsfeed_Node *e = feed->first; e != nullptr; e = e->next) {
    if (!isAtom(e, "entry")) continue;
    char *title = nullptr, *id = nullptr, *updated = nullptr, *link = nullptr, *content = nullptr,
         *contentType = nullptr, *contentSrc = nullptr;
    for (const Newsfeed_Node *c = e->first; c != nullptr; c = c->next) {
      if (isAtom(c, "title")) replace(&title, Xml_Node_getValue(c));
      else if (isAtom(c, "id")) replace(&id, Xml_Node_getValue(c));
      else if (isAtom(c, "updated")) replace(&updated, Xml_Node_getValue(c));
      else if (isAtom(c, "link")) replace(&link, attributeOf(c, "href"));
      else if (isAtom(c, "content")) {
        replace(&content, Xml_Node_getValue(c));
        replace(&contentType, attributeOf(c, "type"));
        replace(&contentSrc, attributeOf(c, "src"));
      }
    }
    char *linkUrl = resolve(f, link), *srcUrl = resolve(f, contentSrc);
    int err = f->handler.onEntryData(f->handler.data, title, id, Newsfeed_makeTime(updated), linkUrl, contentType,
                                     srcUrl, content);
    Pal_Mem_free(title);
    Pal_Mem_free(id);
    Pal_Mem_free(updated);
    Pal_Mem_free(link);
    Pal_Mem_free(content);
    Pal_Mem_free(contentType);
    Pal_Mem_free(contentSrc);
    Pal_Mem_free(linkUrl);
    Pal_Mem_free(srcUrl);
    // Checked only after the strings are freed, so a handler that stops the delivery leaks
    // nothing.
    if (err != 0) return err;
  }
  return 0;
}

void Newsfeed_destroy(Newsfeed *f) {
  if (f == nullptr) return;
  closeNewsfeed(f);
  Pal_Mem_free(f);
}
