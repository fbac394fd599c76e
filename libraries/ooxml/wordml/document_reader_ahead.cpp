// Reading ahead in the main part: the body's last w:sectPr (which gives the
// page size and margins of the last section) stands at the end of the part,
// after everything it lays out. A document of one section can be laid out
// while it is read only once that section's properties are known, so a
// quick pass over the part's bytes finds the body's closing w:sectPr
// before the part is read, and the story reader reads that element alone
// (with the document and body elements around it, for their namespaces).
//
// The pass is a small tag scanner, not an XML parser: it refuses (and the
// part is then read as before, its section shown when the body ends)
// whatever it cannot be sure of: comments, CDATA, declarations or
// processing instructions inside the document element, a w:sectPr inside
// a paragraph's properties (more than one section), a second body-level
// w:sectPr or anything after it in the body, an element nested deeper than
// the story reader takes, or a tag that it needs longer than it keeps.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <string.h>

namespace document_reader {

namespace {

enum {
  Ahead_ChunkSize = 16 * 1024,
  Ahead_TagLimit = 64 * 1024,    // the longest root, body or w:sectPr tag kept
  Ahead_SectionLimit = 64 * 1024, // the longest w:sectPr element kept
  Ahead_PrologLimit = 4 * 1024,
  Ahead_NameLimit = 64
};

enum Kind : uint8_t { Kind_Other = 0, Kind_Root, Kind_Body, Kind_PPr, Kind_SectPr };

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

enum State { State_Text, State_Open, State_Name, State_Tag, State_Quoted, State_Prolog };

struct Scan {
  State state;
  char quote;
  char name[Ahead_NameLimit + 1];
  size_t nameLength;
  bool nameLong;
  bool endTag;
  char last; // the byte before the one being scanned, in the tag or the declaration
  bool refused;
  bool outOfMemory;
  bool started; // a byte other than white space has come
  bool rootSeen, rootClosed, bodySeen, sectionSeen, sectionDone;
  Kind *kinds;
  int depth;
  int sectionLevel; // the body-level w:sectPr's depth while inside it, else -1
  Buffer prolog, tag, root, body, section;
  bool tagLong; // the tag being scanned is longer than it is kept
  bool keeping; // the tag being scanned is one the section's XML needs
  size_t offset; // of the chunk being scanned in the part
  char rootName[Ahead_NameLimit + 1], bodyName[Ahead_NameLimit + 1];
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void refuse(Scan *s) { s->refused = true; }

void keep(Scan *s, Buffer *b, const char *bytes, size_t n, size_t limit) {
  if (!append(b, bytes, n, limit)) {
    if (n <= limit && b->length <= limit - n) s->outOfMemory = true;
    refuse(s);
  }
}

const char *localName(const char *name) {
  const char *colon = strchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

// The tag in s->tag (from '<' to '>') ended.
void endOfTag(Scan *s) {
  bool selfClosing = !s->endTag && s->last == '/'; // "/>"
  const char *local = s->nameLong ? "" : localName(s->name);
  if (s->endTag) {
    if (s->depth == 0) return refuse(s);
    if (s->sectionLevel >= 0) keep(s, &s->section, s->tag.bytes, s->tag.length, Ahead_SectionLimit);
    s->depth--;
    if (s->depth == s->sectionLevel) {
      s->sectionLevel = -1;
      s->sectionDone = true;
    }
    if (s->depth == 0) s->rootClosed = true;
    return;
  }
  if (s->rootClosed) return refuse(s);
  Kind parent = s->depth > 0 ? s->kinds[s->depth - 1] : Kind_Other;
  Kind kind = Kind_Other;
  if (s->depth == 0) {
    if (selfClosing || s->tagLong) return refuse(s);
    kind = Kind_Root;
    s->rootSeen = true;
    memcpy(s->rootName, s->name, s->nameLength + 1);
    keep(s, &s->root, s->tag.bytes, s->tag.length, Ahead_TagLimit);
  } else if (s->sectionLevel >= 0) {
    if (s->tagLong) return refuse(s);
    keep(s, &s->section, s->tag.bytes, s->tag.length, Ahead_SectionLimit);
  } else if (parent == Kind_Body && s->sectionDone) {
    return refuse(s); // the body goes on after its w:sectPr
  } else if (strcmp(local, "sectPr") == 0) {
    if (parent == Kind_PPr || (parent == Kind_Body && s->sectionSeen)) return refuse(s); // more than one section
    if (parent == Kind_Body) {
      if (s->tagLong) return refuse(s);
      kind = Kind_SectPr;
      s->sectionSeen = true;
      keep(s, &s->section, s->tag.bytes, s->tag.length, Ahead_SectionLimit);
      if (selfClosing) s->sectionDone = true;
      else s->sectionLevel = s->depth;
    }
  } else if (parent == Kind_Root && strcmp(local, "body") == 0) {
    if (s->bodySeen || selfClosing || s->tagLong) return refuse(s);
    kind = Kind_Body;
    s->bodySeen = true;
    memcpy(s->bodyName, s->name, s->nameLength + 1);
    keep(s, &s->body, s->tag.bytes, s->tag.length, Ahead_TagLimit);
  } else if (strcmp(local, "pPr") == 0) {
    kind = Kind_PPr;
  }
  if (selfClosing || s->refused) return;
  if (s->depth >= Wordml_Reader_MaxDepth) return refuse(s);
  s->kinds[s->depth++] = kind;
}

void keepTag(Scan *s, const char *bytes, size_t n) {
  if (s->tagLong) return;
  if (n > Ahead_TagLimit - s->tag.length) {
    s->tagLong = true;
    return;
  }
  keep(s, &s->tag, bytes, n, Ahead_TagLimit);
}

// Whether the tag whose name has been scanned is kept: the document
// element's, the body's and everything of the body-level w:sectPr.
bool wanted(const Scan *s) {
  if (s->sectionLevel >= 0) return true;
  if (s->endTag || s->nameLong) return false;
  const char *local = localName(s->name);
  return s->depth == 0 || strcmp(local, "body") == 0 || strcmp(local, "sectPr") == 0;
}

void scan(Scan *s, const char *bytes, size_t n) {
  size_t i = 0;
  while (i < n && !s->refused) {
    char c = bytes[i];
    switch (s->state) {
    case State_Text: {
      const char *lt = (const char *)memchr(bytes + i, '<', n - i);
      size_t end = lt != nullptr ? (size_t)(lt - bytes) : n;
      if (!s->rootSeen) {
        // Only white space, and a UTF-8 byte-order mark first, stand
        // before the document element.
        static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
        for (size_t k = i; k < end; k++) {
          size_t at = s->offset + k;
          if (!isSpace(bytes[k]) && !(at < 3 && (uint8_t)bytes[k] == mark[at])) return refuse(s);
        }
        keep(s, &s->prolog, bytes + i, end - i, Ahead_PrologLimit);
      } else if (s->sectionLevel >= 0) {
        keep(s, &s->section, bytes + i, end - i, Ahead_SectionLimit);
      }
      if (memchr(bytes + i, 0, end - i) != nullptr) return refuse(s); // not UTF-8 text
      i = end;
      if (lt != nullptr) {
        s->state = State_Open;
        s->tag.length = 0;
        s->tagLong = false;
        i++;
      }
      break;
    }
    case State_Open:
      if (c == '!') return refuse(s);
      if (c == '?') {
        if (s->rootSeen) return refuse(s);
        keep(s, &s->prolog, "<?", 2, Ahead_PrologLimit);
        s->state = State_Prolog;
        s->last = 0;
        i++;
        break;
      }
      s->endTag = c == '/';
      s->nameLength = 0;
      s->nameLong = false;
      s->last = 0;
      s->state = State_Name;
      if (s->endTag) i++;
      break;
    case State_Name:
      if (isSpace(c) || c == '/' || c == '>') {
        s->name[s->nameLength] = 0;
        if (s->nameLength == 0 || s->nameLong) return refuse(s);
        s->state = State_Tag;
        s->keeping = wanted(s);
        if (s->keeping) {
          keepTag(s, s->endTag ? "</" : "<", s->endTag ? 2 : 1);
          keepTag(s, s->name, s->nameLength);
        }
        break;
      }
      if (c == 0) return refuse(s);
      if (s->nameLength < Ahead_NameLimit) s->name[s->nameLength++] = c;
      else s->nameLong = true;
      s->last = c;
      i++;
      break;
    case State_Tag: {
      size_t k = i;
      while (k < n && bytes[k] != '>' && bytes[k] != '"' && bytes[k] != '\'') k++;
      if (s->keeping) keepTag(s, bytes + i, k - i);
      if (k > i) s->last = bytes[k - 1];
      i = k;
      if (k == n) break;
      c = bytes[k];
      if (s->keeping) keepTag(s, &c, 1);
      i++;
      if (c == '>') {
        s->state = State_Text;
        endOfTag(s);
      } else {
        s->quote = c;
        s->state = State_Quoted;
      }
      break;
    }
    case State_Quoted: {
      const char *q = (const char *)memchr(bytes + i, s->quote, n - i);
      size_t end = q != nullptr ? (size_t)(q - bytes) + 1 : n;
      if (s->keeping) keepTag(s, bytes + i, end - i);
      i = end;
      if (q != nullptr) {
        s->state = State_Tag;
        s->last = s->quote;
      }
      break;
    }
    case State_Prolog:
      // The XML declaration, up to "?>".
      keep(s, &s->prolog, &c, 1, Ahead_PrologLimit);
      i++;
      if (c == '>' && s->last == '?') s->state = State_Text;
      s->last = c;
      break;
    }
  }
}

void freeScan(Scan *s) {
  Pal_Mem_free(s->kinds);
  Pal_Mem_free(s->prolog.bytes);
  Pal_Mem_free(s->tag.bytes);
  Pal_Mem_free(s->root.bytes);
  Pal_Mem_free(s->body.bytes);
  Pal_Mem_free(s->section.bytes);
}

// The XML of the document element, the body and its last w:sectPr alone,
// as they stand in the part (a new string the caller frees), or null.
int scanPart(Opc_Part *part, char **out, size_t *length) {
  *out = nullptr;
  *length = 0;
  Scan s;
  memset(&s, 0, sizeof s);
  s.sectionLevel = -1;
  s.kinds = (Kind *)Pal_Mem_malloc(Wordml_Reader_MaxDepth);
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(Ahead_ChunkSize);
  int err = s.kinds == nullptr || buffer == nullptr ? Error_OutOfMemory : 0;
  bool full = err == 0;
  while (full && !s.refused) {
    size_t got = 0;
    err = Opc_Part_read(part, buffer, Ahead_ChunkSize, &got);
    if (err != 0) break;
    full = got == Ahead_ChunkSize;
    scan(&s, (const char *)buffer, got);
    s.offset += got;
  }
  Pal_Mem_free(buffer);
  if (err == 0 && s.outOfMemory) err = Error_OutOfMemory;
  if (err == 0 && !s.refused && s.rootClosed && s.bodySeen && s.sectionDone && s.state == State_Text) {
    Buffer x = {};
    const char *close[] = {"</", s.bodyName, "></", s.rootName, ">"};
    bool ok = append(&x, s.prolog.bytes, s.prolog.length, SIZE_MAX) && append(&x, s.root.bytes, s.root.length, SIZE_MAX) &&
              append(&x, s.body.bytes, s.body.length, SIZE_MAX) &&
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
  freeScan(&s);
  return err;
}

} // namespace

int Document_readLastSectionAhead(Wordml_Context *tc, Opc_Part *part, SectionPr *out, int *found) {
  *found = 0;
  char *bytes = nullptr;
  size_t length = 0;
  int err = scanPart(part, &bytes, &length);
  int rewound = Opc_Part_rewind(part);
  if (err == 0) err = rewound;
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

} // namespace document_reader

