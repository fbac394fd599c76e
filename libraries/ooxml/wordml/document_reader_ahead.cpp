// Reading ahead in the main part: a section's properties (its w:sectPr,
// with the page size and margins) stand at its end, after everything it
// lays out: in the last paragraph's properties, or, for the body's last
// section, as the body's last child. The first page can be laid out while
// the part is read only once the first section's properties are known, so
// a quick pass over the part's bytes finds that w:sectPr before the part
// is read, and the story reader reads that element alone (with the
// document and body elements around it, for their namespaces).
//
// The pass tokenises the part's head up to the body's start tag and, from
// the body's first w:sectPr start tag on, the element it opens; in between
// it reads only the names of tags, and passes over comments, processing
// instructions and CDATA sections whole, so that what they hold is never
// taken for the section. Nor is a w:sectPr inside a text box's content,
// alternate content, a VML picture or a drawing: those elements are
// counted open and closed, and only a w:sectPr outside all of them is the
// body's. It is sure of the element when it is a
// w:sectPr followed by a paragraph properties' end tag (the first of
// several sections: the rest of the part is not read) or by the body's and
// the document's end tags alone (the only section). It refuses (and the
// part is then read as before, each section shown when it ends) whatever
// else it meets: a comment, CDATA, declaration or processing instruction
// in the head or the element, a declaration in the body, or a tag or
// element longer than it keeps.
//
// What is read ahead never decides the document alone: the story reader,
// reaching the first w:sectPr where the section's stands, reads it again
// (Parse::readAhead.checked) and the section takes that one wherever the
// two differ (document_reader_sections.cpp), so the document is the one
// the one-pass road makes; only the first page may be laid out sooner.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <string.h>

namespace document_reader {

namespace {

enum {
  Ahead_ChunkSize = 16 * 1024,
  Ahead_HeadLimit = 64 * 1024,    // the longest head (prolog to the body's start tag) read
  Ahead_SectionLimit = 64 * 1024, // the longest w:sectPr element kept
  Ahead_NameLimit = 64,
  Ahead_HeadDepth = 64,           // the deepest element of the head
  Ahead_KeepLimit = 2 * 1024 * 1024 // the longest part whose bytes are kept for the reader
};

struct Buffer {
  char *bytes;
  size_t length, capacity;
};

bool append(Buffer *b, const char *s, size_t n, size_t limit) {
  if (n == 0) return true;
  if (n > limit || b->length > limit - n) return false;
  if (b->length + n > b->capacity) {
    size_t capacity = b->capacity == 0 ? 256 : b->capacity;
    while (capacity < b->length + n) capacity *= 2;
    char *bigger = (char *)Pal_Mem_realloc(b->bytes, capacity);
    if (bigger == nullptr) return false;
    b->bytes = bigger;
    b->capacity = capacity;
  }
  memcpy(b->bytes + b->length, s, n);
  b->length += n;
  return true;
}

// Where the scan is: tokenising the head, looking for the name in the body,
// tokenising the tail (the section, then the closing tags).
enum Phase { Phase_Head, Phase_Body, Phase_Tail };

enum State { State_Text, State_Open, State_Name, State_Tag, State_Quoted, State_Prolog };

// Where the body's search is: in text, after a '<', after "<!", in a
// comment, a CDATA section or a processing instruction, in a tag's name, or
// in the rest of the start tag of an element that holds no section of the
// body's (in a quoted value of it).
enum BodyState { Body_Text, Body_Open, Body_Bang, Body_Comment, Body_Cdata, Body_Instruction, Body_Name, Body_Tag,
                 Body_Quoted };

// The local names the scan tells apart; Local_Apart names the elements
// whose sections are not the body's (w:txbxContent, mc:AlternateContent,
// w:pict, w:drawing).
enum Local { Local_Other, Local_Body, Local_SectPr, Local_PPr, Local_Apart };

struct Scan {
  Phase phase;
  State state;
  char quote;
  char name[Ahead_NameLimit + 1];
  size_t nameLength;
  size_t localStart; // where the local name starts in name, after its prefix
  Local local;
  bool endTag;
  char last; // the byte before the one being scanned, in a tag or the declaration
  bool refused;
  bool outOfMemory;
  bool rootSeen;
  int depth;          // of the head, then of the section
  bool sectionDone;   // the section's element has ended
  int closed;         // end tags after it: 1 the body's, 2 the document's
  bool ended;         // the section's element ended a paragraph's properties: the part's rest is not needed
  Buffer head;        // the prolog, the root's start tag and the body's start tag (and what stands between)
  Buffer section;     // the w:sectPr element
  Buffer *into;       // where the tokeniser keeps what it scans, or null
  size_t keptLimit;
  size_t offset;      // of the chunk being scanned in the part
  char rootName[Ahead_NameLimit + 1], bodyName[Ahead_NameLimit + 1];
  BodyState body;
  char bang[8];       // the bytes after "<!" in the body, while they may open a comment or CDATA
  size_t bangLength;
  int dashes;         // closing '-' or ']' just seen in a comment or CDATA section
  int apart;          // elements open in the body whose sections are not the body's
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void refuse(Scan *s) { s->refused = true; }

void keep(Scan *s, const char *bytes, size_t n) {
  if (s->into == nullptr || s->refused) return;
  if (!append(s->into, bytes, n, s->keptLimit)) {
    if (n <= s->keptLimit && s->into->length <= s->keptLimit - n) s->outOfMemory = true;
    refuse(s);
  }
}

Local localOf(const Scan *s) {
  const char *local = s->name + s->localStart;
  size_t n = s->nameLength - s->localStart;
  if (n == 4 && memcmp(local, "body", 4) == 0) return Local_Body;
  if (n == 6 && memcmp(local, "sectPr", 6) == 0) return Local_SectPr;
  if (n == 3 && memcmp(local, "pPr", 3) == 0) return Local_PPr;
  static const char *const apart[] = {"txbxContent", "AlternateContent", "pict", "drawing"};
  for (const char *name : apart)
    if (n == strlen(name) && memcmp(local, name, n) == 0) return Local_Apart;
  return Local_Other;
}

// A tag of the head ended.
void endOfHeadTag(Scan *s, bool selfClosing) {
  if (s->endTag) {
    if (s->depth <= 1) return refuse(s); // the document ends before its body
    s->depth--;
    return;
  }
  if (s->local == Local_SectPr) return refuse(s);
  if (s->depth == 0) {
    if (selfClosing) return refuse(s);
    s->rootSeen = true;
    memcpy(s->rootName, s->name, s->nameLength + 1);
    s->into = nullptr; // what stands before the body (its background) is not kept
  } else if (s->depth == 1 && s->local == Local_Body) {
    if (selfClosing) return refuse(s);
    memcpy(s->bodyName, s->name, s->nameLength + 1);
    s->phase = Phase_Body; // the rest of the body is only searched
    s->into = nullptr;
    return;
  }
  if (selfClosing) return;
  if (s->depth >= Ahead_HeadDepth) return refuse(s);
  s->depth++;
}

// A tag of the tail ended: the section's own, then the body's and the
// document's end tags alone (the body's only section), or a paragraph's
// properties' end tag (the first of several sections).
void endOfTailTag(Scan *s, bool selfClosing) {
  if (!s->sectionDone) {
    if (s->depth == 0 && (s->endTag || s->local != Local_SectPr)) return refuse(s);
    if (s->endTag) s->depth--;
    else if (!selfClosing) s->depth++;
    if (s->depth == 0) {
      s->sectionDone = true;
      s->into = nullptr;
    }
    return;
  }
  if (s->closed == 0 && s->endTag && s->local == Local_PPr) {
    s->ended = true;
    return;
  }
  const char *expected = s->closed == 0 ? s->bodyName : s->closed == 1 ? s->rootName : nullptr;
  if (!s->endTag || expected == nullptr || strcmp(s->name, expected) != 0) return refuse(s);
  s->closed++;
}

// Tokenises bytes (of the head or the tail); returns how many it took (all
// of them but in the head, which ends after the body's start tag).
size_t tokenise(Scan *s, const char *bytes, size_t n) {
  size_t i = 0;
  while (i < n && !s->refused && !s->ended && s->phase != Phase_Body) {
    char c = bytes[i];
    switch (s->state) {
    case State_Text: {
      const char *lt = (const char *)memchr(bytes + i, '<', n - i);
      size_t end = lt != nullptr ? (size_t)(lt - bytes) : n;
      if (s->phase == Phase_Head && !s->rootSeen) {
        // Only white space, and a UTF-8 byte-order mark first, stand
        // before the document element.
        static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
        for (size_t k = i; k < end; k++) {
          size_t at = s->offset + k;
          if (!isSpace(bytes[k]) && !(at < 3 && (uint8_t)bytes[k] == mark[at])) {
            refuse(s);
            return i;
          }
        }
      } else if (s->phase == Phase_Tail && s->sectionDone) {
        for (size_t k = i; k < end; k++)
          if (!isSpace(bytes[k])) {
            refuse(s);
            return i;
          }
      }
      if (memchr(bytes + i, 0, end - i) != nullptr) {
        refuse(s); // not UTF-8 text
        return i;
      }
      keep(s, bytes + i, end - i);
      i = end;
      if (lt != nullptr) {
        s->state = State_Open;
        i++;
      }
      break;
    }
    case State_Open:
      if (c == '!' || (c == '?' && s->rootSeen)) {
        refuse(s);
        return i;
      }
      if (c == '?') {
        keep(s, "<?", 2);
        i++;
        s->state = State_Prolog;
        s->last = 0;
        break;
      }
      s->endTag = c == '/';
      s->nameLength = 0;
      s->localStart = 0;
      s->last = 0;
      s->state = State_Name;
      if (s->endTag) i++;
      break;
    case State_Name:
      if (isSpace(c) || c == '/' || c == '>') {
        if (s->nameLength == 0) {
          refuse(s);
          return i;
        }
        s->name[s->nameLength] = 0;
        s->local = localOf(s);
        s->state = State_Tag;
        // The head keeps its document element's start tag and its body's.
        if (s->phase == Phase_Head && s->depth == 1 && s->local == Local_Body && !s->endTag) {
          s->into = &s->head;
          s->keptLimit = Ahead_HeadLimit;
        }
        keep(s, s->endTag ? "</" : "<", s->endTag ? 2 : 1);
        keep(s, s->name, s->nameLength);
        break;
      }
      if (c == 0 || s->nameLength == Ahead_NameLimit) {
        refuse(s);
        return i;
      }
      if (c == ':') s->localStart = s->nameLength + 1;
      s->name[s->nameLength++] = c;
      s->last = c;
      i++;
      break;
    case State_Tag: {
      size_t k = i;
      while (k < n && bytes[k] != '>' && bytes[k] != '"' && bytes[k] != '\'') k++;
      if (k > i) s->last = bytes[k - 1];
      keep(s, bytes + i, k - i + (k < n));
      i = k;
      if (k == n) break;
      c = bytes[k];
      i++;
      if (c == '>') {
        s->state = State_Text;
        bool selfClosing = !s->endTag && s->last == '/'; // "/>"
        if (s->phase == Phase_Head) endOfHeadTag(s, selfClosing);
        else endOfTailTag(s, selfClosing);
      } else {
        s->quote = c;
        s->state = State_Quoted;
      }
      break;
    }
    case State_Quoted: {
      const char *q = (const char *)memchr(bytes + i, s->quote, n - i);
      size_t end = q != nullptr ? (size_t)(q - bytes) + 1 : n;
      keep(s, bytes + i, end - i);
      i = end;
      if (q != nullptr) {
        s->state = State_Tag;
        s->last = s->quote;
      }
      break;
    }
    case State_Prolog:
      // The XML declaration, up to "?>".
      keep(s, &c, 1);
      i++;
      if (c == '>' && s->last == '?') s->state = State_Text;
      s->last = c;
      break;
    }
  }
  return i;
}

bool isNameByte(char c) { return c != '<' && c != '>' && c != '/' && c != '"' && c != '\'' && !isSpace(c) && c != 0; }

// The body searched for the section's start tag: the names of its tags are
// read, and comments, processing instructions and CDATA sections passed
// over whole (what stands in them is no markup); found, the tail is
// tokenised from the tag's '<'. Each byte is looked at once, across the
// chunks' seams.
void searchBody(Scan *s, const char *bytes, size_t n) {
  size_t i = 0;
  while (i < n && !s->refused && s->phase == Phase_Body) {
    char c = bytes[i];
    switch (s->body) {
    case Body_Text: {
      const char *lt = (const char *)memchr(bytes + i, '<', n - i);
      if (lt == nullptr) return;
      i = (size_t)(lt - bytes) + 1;
      s->body = Body_Open;
      break;
    }
    case Body_Open:
      i++;
      if (c == '!') {
        s->body = Body_Bang;
        s->bangLength = 0;
      } else if (c == '?') {
        s->body = Body_Instruction;
        s->last = 0;
      } else if (isNameByte(c) || c == '/') {
        s->body = Body_Name;
        s->endTag = c == '/';
        s->nameLength = 0;
        s->localStart = 0;
        if (!s->endTag) i--;
      } else {
        return refuse(s);
      }
      break;
    case Body_Bang: {
      // "<!--" opens a comment, "<![CDATA[" a CDATA section; nothing else
      // stands in a body.
      static const char comment[] = "--", cdata[] = "[CDATA[";
      s->bang[s->bangLength++] = c;
      i++;
      if (s->bangLength == 2 && memcmp(s->bang, comment, 2) == 0) {
        s->body = Body_Comment;
        s->dashes = 0;
      } else if (s->bangLength == 7 && memcmp(s->bang, cdata, 7) == 0) {
        s->body = Body_Cdata;
        s->dashes = 0;
      } else if (memcmp(s->bang, cdata, s->bangLength) != 0 &&
                 (s->bangLength > 2 || memcmp(s->bang, comment, s->bangLength) != 0)) {
        return refuse(s);
      }
      break;
    }
    case Body_Comment:
    case Body_Cdata: {
      // Up to "-->" or "]]>": dashes counts the closing bytes just seen.
      char closing = s->body == Body_Comment ? '-' : ']';
      for (; i < n; i++) {
        char b = bytes[i];
        if (b == '>' && s->dashes >= 2) {
          i++;
          s->body = Body_Text;
          break;
        }
        s->dashes = b == closing ? s->dashes + 1 : 0;
      }
      break;
    }
    case Body_Instruction:
      for (; i < n; i++) {
        char b = bytes[i];
        if (b == '>' && s->last == '?') {
          i++;
          s->body = Body_Text;
          break;
        }
        s->last = b;
      }
      break;
    case Body_Name:
      if (isNameByte(c)) {
        if (s->nameLength == Ahead_NameLimit) return refuse(s);
        if (c == ':') s->localStart = s->nameLength + 1;
        s->name[s->nameLength++] = c;
        i++;
        break;
      }
      s->name[s->nameLength] = 0;
      s->body = Body_Text;
      if (localOf(s) == Local_Apart) {
        if (s->endTag && s->apart > 0) s->apart--;
        // A start tag counts once it is known not to close itself.
        if (!s->endTag) {
          s->body = Body_Tag;
          s->last = 0;
        }
        break;
      }
      if (s->endTag || localOf(s) != Local_SectPr || s->apart > 0) break;
      // The section's start tag: the tail from its '<', the name given
      // again to the tokeniser.
      if (memchr(s->name, ':', s->localStart > 0 ? s->localStart - 1 : 0) != nullptr) return refuse(s);
      s->phase = Phase_Tail;
      s->state = State_Text;
      s->depth = 0;
      s->into = &s->section;
      s->keptLimit = Ahead_SectionLimit;
      {
        char tag[Ahead_NameLimit + 1];
        size_t count = s->nameLength;
        tag[0] = '<';
        memcpy(tag + 1, s->name, count);
        tokenise(s, tag, count + 1);
      }
      if (!s->refused) tokenise(s, bytes + i, n - i);
      return;
    case Body_Tag:
      // Up to the start tag's '>', past quoted values.
      for (; i < n && s->body == Body_Tag; i++) {
        char b = bytes[i];
        if (b == '"' || b == '\'') {
          s->quote = b;
          s->body = Body_Quoted;
        } else if (b == '>') {
          if (s->last != '/') s->apart++;
          s->body = Body_Text;
        }
        s->last = b;
      }
      break;
    case Body_Quoted: {
      const char *q = (const char *)memchr(bytes + i, s->quote, n - i);
      if (q == nullptr) return;
      i = (size_t)(q - bytes) + 1;
      s->body = Body_Tag;
      s->last = s->quote;
      break;
    }
    }
  }
}

void scanChunk(Scan *s, const char *bytes, size_t n) {
  size_t i = 0;
  if (s->phase == Phase_Head) i = tokenise(s, bytes, n);
  if (s->refused) return;
  if (s->phase == Phase_Body) searchBody(s, bytes + i, n - i);
  else if (s->phase == Phase_Tail) tokenise(s, bytes, n);
}

// The XML of the document element, the body and its first section's
// w:sectPr alone, as they stand in the part (a new string the caller
// frees), or null. A part of at most Ahead_KeepLimit bytes is read whole
// and kept in *whole (the caller frees it) so that it is not read again;
// a longer one is read as far as the scan needs.
int scanPart(Opc_Part *part, char **out, size_t *length, Buffer *whole) {
  *out = nullptr;
  *length = 0;
  Scan s;
  memset(&s, 0, sizeof s);
  s.into = &s.head;
  s.keptLimit = Ahead_HeadLimit;
  bool keeping = Opc_Part_getSize(part) <= Ahead_KeepLimit;
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(Ahead_ChunkSize);
  int err = buffer == nullptr ? Error_OutOfMemory : 0;
  bool full = err == 0;
  while (full && (keeping || (!s.refused && !s.ended))) {
    size_t got = 0;
    err = Opc_Part_read(part, buffer, Ahead_ChunkSize, &got);
    if (err != 0) break;
    full = got == Ahead_ChunkSize;
    // A part longer than it said, or bytes that find no room, are read again.
    if (keeping && !append(whole, (const char *)buffer, got, Ahead_KeepLimit)) {
      keeping = false;
      Pal_Mem_free(whole->bytes);
      *whole = Buffer{};
    }
    if (!s.refused && !s.ended) scanChunk(&s, (const char *)buffer, got);
    s.offset += got;
  }
  Pal_Mem_free(buffer);
  if (err != 0 || !keeping) {
    Pal_Mem_free(whole->bytes);
    *whole = Buffer{};
  }
  if (err == 0 && s.outOfMemory) err = Error_OutOfMemory;
  if (err == 0 && !s.refused && s.phase == Phase_Tail && (s.closed == 2 || s.ended) && s.state == State_Text) {
    Buffer x = {};
    const char *close[] = {"</", s.bodyName, "></", s.rootName, ">"};
    bool ok = append(&x, s.head.bytes, s.head.length, SIZE_MAX) &&
              append(&x, s.section.bytes, s.section.length, SIZE_MAX);
    for (const char *c : close) ok = ok && append(&x, c, strlen(c), SIZE_MAX);
    if (ok) {
      *out = x.bytes;
      *length = x.length;
    } else {
      Pal_Mem_free(x.bytes);
      err = Error_OutOfMemory;
    }
  }
  Pal_Mem_free(s.head.bytes);
  Pal_Mem_free(s.section.bytes);
  return err;
}

} // namespace

int Document_readFirstSectionAhead(Wordml_Context *tc, Opc_Part *part, SectionPr *out, int *found, char **whole,
                                   size_t *wholeLength) {
  *found = 0;
  *whole = nullptr;
  *wholeLength = 0;
  char *bytes = nullptr;
  size_t length = 0;
  Buffer kept = {};
  int err = scanPart(part, &bytes, &length, &kept);
  // A part read whole is not read again; else it is read from its start.
  int rewound = kept.bytes != nullptr ? 0 : Opc_Part_rewind(part);
  if (err == 0) err = rewound;
  if (err == 0 && kept.bytes != nullptr) {
    *whole = kept.bytes;
    *wholeLength = kept.length;
  } else {
    Pal_Mem_free(kept.bytes);
  }
  if (err == 0 && bytes != nullptr) {
    err = Document_readSection(tc, bytes, length, out, found);
    // A section the reader could not take is read where it stands.
    if (err != 0 && err != Error_OutOfMemory && err != Error_Shutdown) {
      err = 0;
      *found = 0;
    }
  }
  Pal_Mem_free(bytes);
  // The pass is an aid: a part it could not scan is read as before, and the
  // read reports its faults.
  if (err != 0 && err != Error_OutOfMemory && err != Error_Shutdown && rewound == 0) err = 0;
  return err;
}


int Document_readSection(Wordml_Context *tc, const char *bytes, size_t length, SectionPr *out, int *found) {
  *found = 0;
  int err = 0;
  Parse *p = Document_newParse(tc, nullptr, nullptr, tc->rootGroup, 0, &err);
  if (p == nullptr) return err;
  p->readAhead.probing = 1;
  p->readAhead.ahead = out;
  if (err == 0) err = Wordml_Reader_readBytes(&p->reader, bytes, length);
  if (err == 0) err = p->deferred;
  if (err == 0) *found = p->readAhead.aheadRead;
  Document_deleteParse(p);
  return err;
}

int Document_startReadAhead(Parse *p, SectionPr *ahead, char **whole, size_t *wholeLength) {
  *whole = nullptr;
  *wholeLength = 0;
  Wordml_Context *tc = p->tc;
  // Only a document shown while it loads (not a thumbnail, not pages laid
  // out on demand) is read ahead.
  if (Edr_isForThumbnail(tc->document) || Edr_getOnDemandLoading(tc->document)) return 0;
  int found = 0;
  p->readAhead.partSize = Opc_Part_getSize(p->part);
  int err = Document_readFirstSectionAhead(tc, p->part, ahead, &found, whole, wholeLength);
  if (found) p->readAhead.ahead = ahead;
  return err;
}

} // namespace document_reader
