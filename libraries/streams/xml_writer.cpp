/*
 * Turns calls for elements, attributes, namespaces and text into XML bytes that leave through one
 * of three sinks: a memory buffer, a file or a caller's callback. Calls pass markup through puts
 * and put, and values through putEscaped, down to the sink chosen at creation. Stacks of elements,
 * names and namespaces grow at a start tag or a declaration and shrink at the matching end. The
 * flag startTagOpen decides what may follow: attributes need it set, while text and child elements
 * clear it by completing the tag. Bytes may wait in a sink until XmlWriter_finish.
 */
#include "libraries/streams/xml_writer.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

// One declaration in scope. Each is an allocation of its own, so the pointers that open elements
// hold stay good when the array of declarations is reallocated. Both strings are copies, freed
// with it by freeNamespace.
struct XmlWriter_Namespace {
  char *prefix; // null for the default namespace
  char *uri;
};

struct XmlWriter_Element {
  // An offset and not a pointer, since growing the names may move them.
  size_t nameAt; // where its name lies in the writer's names
  XmlWriter_Namespace *ns; // the declaration its prefix comes from, or null
  // The value of writtenDeclarations before this element's start tag. Declarations from this index
  // up go out of scope with the element. With only the built-in one written and two pending, the
  // mark is 1, and ending the element drops entries 1 and 2.
  int namespaceMark;
  // Set by markContent as soon as text or a child is about to be written. Empty text counts too,
  // and gives the element a separate end tag.
  int hasContent;
};

// Where the bytes go: one operation to write, one to commit what is pending.
struct XmlWriter_Sink {
  int (*write)(XmlWriter *writer, const char *bytes, size_t length);
  int (*finish)(XmlWriter *writer);
};

namespace {

const char xmlNamespaceUri[] = "http://www.w3.org/XML/1998/namespace";

} // namespace

struct XmlWriter {
  Kelda_Context *context;
  // Entries of the namespace stack below this index need no more writing; those from here up to
  // namespaceCount wait for the next start tag.
  int writtenDeclarations;
  int startTagOpen;
  XmlWriter_Element *elements;
  int elementCount;
  int elementCapacity;
  // The names of the open elements, one after another, each ended by a zero:
  // an element's name is kept without an allocation of its own.
  char *names;
  size_t namesUsed;
  size_t namesCapacity;
  XmlWriter_Namespace **namespaces;
  int namespaceCount;
  int namespaceCapacity;
  const XmlWriter_Sink *sink;
  Utf8buffer memory;             // the output, or what waits for the target
  XmlWriter_TargetFn targetWrite; // a writer into a caller's target
  void *targetData;
  // File sink: the file, its current write loan (null when none), the bytes
  // used in the loan and its size.
  File *file;
  unsigned char *loan;
  size_t loanUsed;
  size_t loanSize;
};

namespace {

int memoryWrite(XmlWriter *w, const char *bytes, size_t length) {
  return Utf8buffer_append(&w->memory, bytes, length);
}

int noFinish(XmlWriter *) { return 0; }

const XmlWriter_Sink memorySink = {.write = memoryWrite, .finish = noFinish};

// Files take the bytes through 4096-byte write loans; a full loan is
// committed at once, the last partial one by finish.
int fileWrite(XmlWriter *w, const char *bytes, size_t length) {
  // A write may span several loans: if 4096 bytes are lent, 5000 bytes fill and commit the first
  // loan and the other 904 go into the next.
  while (length > 0) {
    if (w->loan == nullptr) {
      size_t available = 0;
      int error = File_write(w->file, 4096, &w->loan, &available);
      // A call that succeeds but lends nothing counts as a write failure; with a loan of size 0
      // the loop would make no progress.
      if (error == 0 && (w->loan == nullptr || available == 0)) error = File_Err_Write;
      if (error != 0) {
        w->loan = nullptr;
        return error;
      }
      w->loanUsed = 0;
      w->loanSize = available;
    }
    size_t n = w->loanSize - w->loanUsed;
    if (n > length) n = length;
    memcpy(w->loan + w->loanUsed, bytes, n);
    w->loanUsed += n;
    bytes += n;
    length -= n;
    if (w->loanUsed == w->loanSize) {
      // Forgotten before the commit, so that fileFinish does not commit the same loan again after
      // a failure here.
      w->loan = nullptr;
      int error = File_writeDone(w->file, w->loanSize);
      if (error != 0) return error;
    }
  }
  return 0;
}

// Commits only the loanUsed bytes of a partial loan. With no loan nothing is pending, so repeated
// calls do no harm.
int fileFinish(XmlWriter *w) {
  if (w->loan == nullptr) return 0;
  w->loan = nullptr;
  return File_writeDone(w->file, w->loanUsed);
}

const XmlWriter_Sink fileSink = {.write = fileWrite, .finish = fileFinish};

// A caller's target gets the bytes in pieces of about 4 KiB.
int targetFlush(XmlWriter *w) {
  // The target never sees an empty piece. This also covers a writer destroyed because its creation
  // failed: its targetWrite is still null and must not be called.
  if (w->memory.length == 0) return 0;
  int error = w->targetWrite(w->targetData, w->memory.data, w->memory.length);
  // Emptied even when the target refused the piece, so that a later flush, such as the one in
  // XmlWriter_destroy, does not send the same bytes again.
  w->memory.length = 0;
  return error;
}

// The sink's operation, not the field of the same name, which holds the caller's callback. It
// appends first and flushes afterwards, so a piece can exceed 4096: 4000 bytes waiting and 1000
// written go out as one piece of 5000.
int targetWrite(XmlWriter *w, const char *bytes, size_t length) {
  int error = Utf8buffer_append(&w->memory, bytes, length);
  if (error == 0 && w->memory.length >= 4096) error = targetFlush(w);
  return error;
}

const XmlWriter_Sink targetSink = {.write = targetWrite, .finish = targetFlush};

int put(XmlWriter *w, const char *text, size_t length) {
  // putEscaped hands over empty runs freely; they stop here.
  if (length == 0) return 0;
  // The few bytes of a tag or a value go straight into the piece waiting for
  // a caller's target while it has room and stays under a piece's size: as
  // targetWrite would put them, without its calls.
  Utf8buffer &m = w->memory;
  // Staying strictly below 4096 leaves the write that completes a piece to targetWrite, which does
  // the flushing. With 4090 bytes waiting and room enough, 5 more are copied here, while 6 go
  // through the sink and trigger a flush.
  if (w->sink == &targetSink && m.data != nullptr && m.capacity - m.length > length && m.length + length < 4096) {
    char *to = m.data + m.length;
    if (length > 16) memcpy(to, text, length);
    else for (size_t i = 0; i < length; i++) to[i] = text[i];
    m.length += length;
    return 0;
  }
  return w->sink->write(w, text, length);
}

int puts(XmlWriter *w, const char *text) { return put(w, text, Pal_strlen(text)); }

enum EscapeMode { EscapeNone, EscapeText, EscapeAttribute };

// Length of a character XML 1.0 does not allow at p (0 when allowed): C0
// controls other than tab, line feed and carriage return, and the UTF-8
// forms of U+FFFE and U+FFFF.
size_t disallowedAt(const unsigned char *p, size_t left) {
  if (p[0] < 0x20 && p[0] != '\t' && p[0] != '\n' && p[0] != '\r') return 1;
  // The test of left keeps the look-ahead inside the text, so a sequence cut off by the end passes
  // through as it is.
  if (left >= 3 && p[0] == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) return 3;
  return 0;
}

// Writes up to length bytes (or to a zero byte) with the escapes of mode,
// in runs between the bytes that need replacing.
int putEscaped(XmlWriter *w, const char *text, size_t length, EscapeMode mode) {
  const unsigned char *p = (const unsigned char *)text;
  // A zero byte ends the text before length does, which is why callers with whole strings pass
  // (size_t)-1.
  size_t n = 0;
  while (n < length && p[n] != 0) n++;
  size_t runStart = 0;
  size_t i = 0;
  while (i < n) {
    const char *replacement = nullptr;
    // A disallowed character gets a skip but no replacement, so it ends the run and vanishes; an
    // escaped one gets both. For a&b the run "a" is put, then the escape, and the run "b" follows
    // after the loop.
    size_t skip = disallowedAt(p + i, n - i);
    if (skip == 0 && mode != EscapeNone) {
      switch (p[i]) {
        case '"': replacement = "&quot;"; break;
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        // A parser turns a carriage return into a line feed anywhere, so it is escaped in both
        // modes. Tab and line feed become spaces only in attribute values and are left alone in
        // text.
        case '\r': replacement = "&#13;"; break;
        case '\t': if (mode == EscapeAttribute) replacement = "&#9;"; break;
        case '\n': if (mode == EscapeAttribute) replacement = "&#10;"; break;
        default: break;
      }
      if (replacement != nullptr) skip = 1;
    }
    if (skip == 0) {
      i++;
      continue;
    }
    int error = put(w, text + runStart, i - runStart);
    if (error == 0 && replacement != nullptr) error = puts(w, replacement);
    if (error != 0) return error;
    i += skip;
    runStart = i;
  }
  return put(w, text + runStart, n - runStart);
}

// Ends an open start tag: ">" when content follows, "/>" when the element
// ends first. Declarations on the stack are then all written.
int endStartTag(XmlWriter *w, bool empty) {
  if (!w->startTagOpen) return 0;
  w->startTagOpen = 0;
  w->writtenDeclarations = w->namespaceCount;
  return puts(w, empty ? "/>" : ">");
}

// Must run before any text or child is written: it marks the innermost open element and completes
// its start tag. With no element open there is nothing to mark.
int markContent(XmlWriter *w) {
  if (w->elementCount > 0) w->elements[w->elementCount - 1].hasContent = 1;
  return endStartTag(w, false);
}

// Searches from the newest declaration down, so a URI declared twice gives the innermost prefix.
// Pending declarations are found too, which lets a caller declare a namespace and then start the
// element that uses it.
XmlWriter_Namespace *findNamespace(XmlWriter *w, const char *uri) {
  for (int i = w->namespaceCount - 1; i >= 0; i--)
    if (Pal_strcmp(w->namespaces[i]->uri, uri) == 0) return w->namespaces[i];
  return nullptr;
}

int writeDeclaration(XmlWriter *w, const XmlWriter_Namespace *ns) {
  int error = ns->prefix != nullptr ? puts(w, " xmlns:") : puts(w, " xmlns=\"");
  if (error == 0 && ns->prefix != nullptr) {
    error = puts(w, ns->prefix);
    if (error == 0) error = puts(w, "=\"");
  }
  if (error == 0) error = putEscaped(w, ns->uri, (size_t)-1, EscapeAttribute);
  if (error == 0) error = puts(w, "\"");
  return error;
}

void freeNamespace(XmlWriter_Namespace *ns) {
  if (ns == nullptr) return;
  Pal_Mem_free(ns->prefix);
  Pal_Mem_free(ns->uri);
  Pal_Mem_free(ns);
}

// Makes room in the array first and raises the count last, so running out of memory leaves the
// declarations in scope as they were.
int pushNamespace(XmlWriter *w, const char *uri, const char *prefix) {
  if (w->namespaceCount == w->namespaceCapacity) {
    int capacity = w->namespaceCapacity == 0 ? 8 : w->namespaceCapacity * 2;
    XmlWriter_Namespace **grown =
        (XmlWriter_Namespace **)Pal_Mem_realloc(w->namespaces, (size_t)capacity * sizeof(XmlWriter_Namespace *));
    if (grown == nullptr) return Error_OutOfMemory;
    w->namespaces = grown;
    w->namespaceCapacity = capacity;
  }
  XmlWriter_Namespace *ns = (XmlWriter_Namespace *)Pal_Mem_calloc(1, sizeof *ns);
  if (ns == nullptr) return Error_OutOfMemory;
  ns->uri = Ustring_strdup(uri);
  ns->prefix = prefix != nullptr ? Ustring_strdup(prefix) : nullptr;
  if (ns->uri == nullptr || (prefix != nullptr && ns->prefix == nullptr)) {
    freeNamespace(ns);
    return Error_OutOfMemory;
  }
  w->namespaces[w->namespaceCount++] = ns;
  return 0;
}

// With a start tag open the new declaration is written into it at once. Otherwise it stays pending
// until XmlWriter_startElementNS. Writing just the newest is enough, because starting a tag has
// already written those pending before it.
int declare(XmlWriter *w, const char *uri, const char *prefix) {
  int error = pushNamespace(w, uri, prefix);
  if (error != 0) return error;
  if (!w->startTagOpen) return 0;
  error = writeDeclaration(w, w->namespaces[w->namespaceCount - 1]);
  w->writtenDeclarations = w->namespaceCount;
  return error;
}

// The callers fill in the file or the target after this returns, so nothing may be written here.
int create(Kelda_Context *context, const XmlWriter_Sink *sink, XmlWriter **out) {
  XmlWriter *w = (XmlWriter *)Pal_Mem_calloc(1, sizeof *w);
  if (w == nullptr) return Error_OutOfMemory;
  w->context = context;
  w->sink = sink;
  Utf8buffer_initialise(&w->memory, 4096);
  // Entry 0 is the built-in xml prefix, so that a lookup by its URI succeeds. XML binds this
  // prefix itself: writtenDeclarations starts at 1 and the declaration never reaches the output.
  int error = pushNamespace(w, xmlNamespaceUri, "xml");
  if (error != 0) {
    XmlWriter_destroy(w);
    return error;
  }
  w->writtenDeclarations = 1;
  *out = w;
  return 0;
}

} // namespace

int XmlWriter_createInMemory(Kelda_Context *context, XmlWriter **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  return create(context, &memorySink, out);
}

int XmlWriter_createFromFile(Kelda_Context *context, File *file, XmlWriter **out) {
  if (out != nullptr) *out = nullptr;
  if (context == nullptr || file == nullptr || out == nullptr) return Error_MissingArgument;
  int error = create(context, &fileSink, out);
  if (error == 0) (*out)->file = file;
  return error;
}

int XmlWriter_createWithTarget(Kelda_Context *context, XmlWriter_TargetFn write, void *data,
                               XmlWriter **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (write == nullptr) return Error_MissingArgument;
  int error = create(context, &targetSink, out);
  if (error == 0) {
    (*out)->targetWrite = write;
    (*out)->targetData = data;
  }
  return error;
}

int XmlWriter_getMemory(XmlWriter *w, const char **bytes, size_t *length) {
  if (w == nullptr || bytes == nullptr || length == nullptr) return Error_MissingArgument;
  // Only the memory sink keeps the whole output in w->memory; for a target it holds just the piece
  // still waiting.
  if (w->sink != &memorySink) return Error_BadArgument;
  *bytes = w->memory.data != nullptr ? w->memory.data : "";
  *length = w->memory.length;
  return 0;
}

int XmlWriter_startDocument(XmlWriter *w, const char *version, const char *encoding,
                            const char *standalone) {
  if (w == nullptr) return Error_MissingArgument;
  int error = endStartTag(w, false);
  if (error == 0) error = puts(w, "<?xml version=\"");
  if (error == 0) error = putEscaped(w, version != nullptr ? version : "1.0", (size_t)-1, EscapeAttribute);
  // Each following piece begins with the quote that closes the value before it, so the closing
  // string fits with or without standalone.
  if (error == 0) error = puts(w, "\" encoding=\"");
  if (error == 0) error = putEscaped(w, encoding != nullptr ? encoding : "UTF-8", (size_t)-1, EscapeAttribute);
  if (error == 0 && standalone != nullptr) {
    error = puts(w, "\" standalone=\"");
    if (error == 0) error = putEscaped(w, standalone, (size_t)-1, EscapeAttribute);
  }
  if (error == 0) error = puts(w, "\"?>\r\n");
  return error;
}

// Room for the name and the record is made before the tag is begun, so running out of memory there
// leaves no half-written tag, though the parent's start tag is complete by then. The element goes
// on the stack only once its tag is out. A null uri skips the lookup and writes the name without a
// prefix.
int XmlWriter_startElementNS(XmlWriter *w, const char *uri, const char *name) {
  if (w == nullptr || name == nullptr) return Error_MissingArgument;
  int error = markContent(w);
  if (error != 0) return error;

  XmlWriter_Element e = {};
  if (uri != nullptr) {
    e.ns = findNamespace(w, uri);
    if (e.ns == nullptr) return XmlWriter_Error_NoNamespace;
  }
  size_t nameLength = Pal_strlen(name) + 1;
  // Doubles until the name fits: with 256 bytes of which 250 are used, a name of 300 bytes and its
  // zero need 551, so the capacity passes 512 and ends at 1024.
  if (w->namesUsed + nameLength > w->namesCapacity) {
    size_t capacity = w->namesCapacity == 0 ? 256 : w->namesCapacity * 2;
    while (capacity < w->namesUsed + nameLength) capacity *= 2;
    char *grown = (char *)Pal_Mem_realloc(w->names, capacity);
    if (grown == nullptr) return Error_OutOfMemory;
    w->names = grown;
    w->namesCapacity = capacity;
  }
  if (w->elementCount == w->elementCapacity) {
    int capacity = w->elementCapacity == 0 ? 16 : w->elementCapacity * 2;
    XmlWriter_Element *grown =
        (XmlWriter_Element *)Pal_Mem_realloc(w->elements, (size_t)capacity * sizeof(XmlWriter_Element));
    if (grown == nullptr) return Error_OutOfMemory;
    w->elements = grown;
    w->elementCapacity = capacity;
  }

  error = puts(w, "<");
  if (error == 0 && e.ns != nullptr && e.ns->prefix != nullptr) {
    error = puts(w, e.ns->prefix);
    if (error == 0) error = puts(w, ":");
  }
  if (error == 0) error = puts(w, name);
  for (int i = w->writtenDeclarations; error == 0 && i < w->namespaceCount; i++)
    error = writeDeclaration(w, w->namespaces[i]);
  if (error != 0) return error;
  e.nameAt = w->namesUsed;
  memcpy(w->names + w->namesUsed, name, nameLength);
  w->namesUsed += nameLength;
  w->startTagOpen = 1;
  // Taken before writtenDeclarations moves on, so that the mark lies below the declarations just
  // written on this tag.
  e.namespaceMark = w->writtenDeclarations;
  w->writtenDeclarations = w->namespaceCount;
  w->elements[w->elementCount++] = e;
  return 0;
}

int XmlWriter_startElement(XmlWriter *w, const char *name) {
  return XmlWriter_startElementNS(w, nullptr, name);
}

// Only the value is escaped: the name must already be a valid XML name, and keeping names unique
// within a tag is up to the caller.
int XmlWriter_attribute(XmlWriter *w, const char *name, const char *value) {
  if (w == nullptr || name == nullptr || value == nullptr) return Error_MissingArgument;
  if (!w->startTagOpen) return XmlWriter_Error_NoStartTag;
  int error = puts(w, " ");
  if (error == 0) error = puts(w, name);
  if (error == 0) error = puts(w, "=\"");
  if (error == 0) error = putEscaped(w, value, (size_t)-1, EscapeAttribute);
  if (error == 0) error = puts(w, "\"");
  return error;
}

// The open tag is tested here as well, so an empty list outside a start tag fails as a filled one
// does. A null value stops the loop with an error after the earlier pairs have been written.
int XmlWriter_attributes(XmlWriter *w, const char **pairs) {
  if (w == nullptr || pairs == nullptr) return Error_MissingArgument;
  if (!w->startTagOpen) return XmlWriter_Error_NoStartTag;
  for (const char **p = pairs; p[0] != nullptr; p += 2) {
    int error = XmlWriter_attribute(w, p[0], p[1]);
    if (error != 0) return error;
  }
  return 0;
}

int XmlWriter_attributeNS(XmlWriter *w, const char *uri, const char *localName,
                          const char *value) {
  if (w == nullptr || uri == nullptr || localName == nullptr || value == nullptr)
    return Error_MissingArgument;
  if (!w->startTagOpen) return XmlWriter_Error_NoStartTag;
  XmlWriter_Namespace *ns = findNamespace(w, uri);
  if (ns == nullptr) return XmlWriter_Error_NoNamespace;
  int error = puts(w, " ");
  if (error == 0 && ns->prefix != nullptr) {
    error = puts(w, ns->prefix);
    if (error == 0) error = puts(w, ":");
  }
  if (error == 0) error = puts(w, localName);
  if (error == 0) error = puts(w, "=\"");
  if (error == 0) error = putEscaped(w, value, (size_t)-1, EscapeAttribute);
  if (error == 0) error = puts(w, "\"");
  return error;
}

int XmlWriter_namespace(XmlWriter *w, const char *uri, const char *prefix) {
  if (w == nullptr || uri == nullptr || prefix == nullptr) return Error_MissingArgument;
  return declare(w, uri, prefix);
}

int XmlWriter_defaultNamespace(XmlWriter *w, const char *uri) {
  if (w == nullptr || uri == nullptr) return Error_MissingArgument;
  return declare(w, uri, nullptr);
}

int XmlWriter_text(XmlWriter *w, const char *text) {
  if (w == nullptr || text == nullptr) return Error_MissingArgument;
  int error = markContent(w);
  return error != 0 ? error : putEscaped(w, text, (size_t)-1, EscapeNone);
}

int XmlWriter_characters(XmlWriter *w, const char *text, size_t length) {
  if (w == nullptr || text == nullptr) return Error_MissingArgument;
  int error = markContent(w);
  return error != 0 ? error : putEscaped(w, text, length, EscapeText);
}

int XmlWriter_endElement(XmlWriter *w) {
  if (w == nullptr) return Error_MissingArgument;
  if (w->elementCount == 0) return XmlWriter_Error_NoElement;
  XmlWriter_Element e = w->elements[--w->elementCount];
  int error = 0;
  // An open start tag can only belong to the innermost element, which is therefore empty.
  if (w->startTagOpen) {
    error = endStartTag(w, true);
  } else if (e.hasContent) {
    error = puts(w, "</");
    if (error == 0 && e.ns != nullptr && e.ns->prefix != nullptr) {
      error = puts(w, e.ns->prefix);
      if (error == 0) error = puts(w, ":");
    }
    if (error == 0) error = puts(w, w->names + e.nameAt);
    if (error == 0) error = puts(w, ">");
  }
  // Names are stacked like the elements, so this element's offset is also the end of the names
  // still in use.
  w->namesUsed = e.nameAt;
  // Declarations are freed only after the end tag is out: e.ns may be one made on this very
  // element, and its prefix was needed above.
  if (error != 0) return error;
  while (w->namespaceCount > e.namespaceMark) freeNamespace(w->namespaces[--w->namespaceCount]);
  w->writtenDeclarations = e.namespaceMark;
  return 0;
}

// Ends elements from the innermost outwards. It does not flush the sink, so a file or a target
// still needs XmlWriter_finish.
int XmlWriter_endDocument(XmlWriter *w) {
  if (w == nullptr) return Error_MissingArgument;
  while (w->elementCount > 0) {
    int error = XmlWriter_endElement(w);
    if (error != 0) return error;
  }
  return 0;
}

int XmlWriter_finish(XmlWriter *w) {
  if (w == nullptr) return Error_MissingArgument;
  return w->sink->finish(w);
}

void XmlWriter_destroy(XmlWriter *w) {
  if (w == nullptr) return;
  // Must come before anything is freed, since finishing may still hand over bytes held in
  // w->memory.
  if (w->sink != nullptr && w->sink->finish(w) == Error_OutOfMemory) Error_setIgnoreErrOom();
  Pal_Mem_free(w->elements);
  Pal_Mem_free(w->names);
  for (int i = 0; i < w->namespaceCount; i++) freeNamespace(w->namespaces[i]);
  Pal_Mem_free(w->namespaces);
  Utf8buffer_finalise(&w->memory);
  Pal_Mem_free(w);
}
