#include "libraries/drawing/edr_shape_definitions.h"

#include <expat.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_presets.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/streams/xml_feed.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/strings/text/ustrdict.h"

int shapeDefsCmp(const void *a, const void *b) {
  int32_t x = (*(const Edr_ShapeDefinition *const *)a)->name;
  int32_t y = (*(const Edr_ShapeDefinition *const *)b)->name;
  return x < y ? -1 : x > y ? 1 : 0;
}

void Edr_ShapeDefinitions_destroy(void *definitions, uint32_t count) {
  Edr_ShapeDefinition **table = (Edr_ShapeDefinition **)definitions;
  for (uint32_t i = 0; table != nullptr && i < count; i++) Pal_Mem_free(table[i]);
  Pal_Mem_free(definitions);
}

namespace {

// A preset whose name the document's dictionary did not hold when the
// resource was read: where its element lies in the inflated resource.
struct NamedPreset {
  char name[32];
  uint32_t start, end; // bytes
};

} // namespace

void Edr_ShapeDefinitions_destroyNamed(void *named, uint32_t) { Pal_Mem_free(named); }

namespace {

enum {
  MaxPathBytes = 300,
  MaxGuideBytes = 1020,
  MaxNames = 255,
  BuiltinNames = 31,
  Malformed = 8,
  OverLimit = 14,
  BadXml = 17
};

const char *const Builtins[BuiltinNames] = {"cd4",  "cd2",  "3cd4", "ss",   "ssd6", "ssd8", "ssd16", "ssd32",
                                            "w",    "hc",   "wd2",  "wd3",  "wd4",  "wd5",  "wd6",   "wd8",
                                            "wd12", "wd32", "r",    "h",    "vc",   "hd2",  "hd3",   "hd4",
                                            "hd5",  "hd6",  "hd8",  "hd10", "b",    "t",    "l"};

// A finished record on the list of one load.
struct Finished {
  Edr_ShapeDefinition *record;
  Finished *next;
};

struct ParseState {
  int status;
  Edr *doc;
  Edr_DrawingInfo *info;
  int32_t nameId;
  int state;
  int skip;
  int presetFailed; // the preset being read is refused: skipped to its end
  uint8_t rect[4];
  int32_t constants[MaxNames];
  int constCount;
  char names[MaxNames][8];
  uint8_t nameLength[MaxNames];
  int nameCount;
  int guideCount;
  uint8_t guides[MaxGuideBytes + 4];
  int guideLength;
  uint8_t path[MaxPathBytes + 4];
  int pathLength;
  int pointsExpected;
  XML_Parser parser;
  Xml_Feed feed;
  Finished *finished;
  NamedPreset *index;  // the first read: places of presets the dictionary lacks, in resource order
  uint32_t indexCount, indexCapacity;
};

const char *attr(const XML_Char **atts, const char *name) {
  for (int i = 0; atts != nullptr && atts[i] != nullptr; i += 2)
    if (strcmp(atts[i], name) == 0) return atts[i + 1];
  return nullptr;
}

void refuse(ParseState *s, int) { s->presetFailed = 1; }

int addPathByte(ParseState *s, uint8_t b) {
  if (s->pathLength >= MaxPathBytes) {
    refuse(s, OverLimit);
    return 0;
  }
  s->path[s->pathLength++] = b;
  return 1;
}

int addGuideByte(ParseState *s, uint8_t b) {
  if (s->guideLength >= MaxGuideBytes) {
    refuse(s, OverLimit);
    return 0;
  }
  s->guides[s->guideLength++] = b;
  return 1;
}

// The operand code of the next token of *text; -1 when the preset is
// refused.
int parseArg(ParseState *s, const char **text) {
  const char *p = *text;
  while (*p == ' ') p++;
  if (*p == 0) {
    refuse(s, Malformed);
    return -1;
  }
  const char *start = p;
  while (*p != 0 && *p != ' ') p++;
  *text = p;
  size_t n = (size_t)(p - start);
  const char *digits = start + (*start == '-' ? 1 : 0);
  int numeric = digits < p;
  for (const char *q = digits; q < p; q++)
    if (*q < '0' || *q > '9') numeric = 0;
  if (numeric) {
    long long v = strtoll(start, nullptr, 10);
    int32_t value = v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : (int32_t)v;
    for (int i = 0; i < s->constCount; i++)
      if (s->constants[i] == value) return 255 - i;
    if (s->nameCount + s->constCount + 1 >= MaxNames) {
      refuse(s, OverLimit);
      return -1;
    }
    s->constants[s->constCount++] = value;
    return 255 - (s->constCount - 1);
  }
  for (int i = s->nameCount - 1; i >= 0; i--)
    if (s->nameLength[i] == n && s->names[i][0] == start[0] && memcmp(s->names[i], start, n) == 0) return i;
  return 255;
}

int argCode(ParseState *s, const char *text) {
  if (text == nullptr) {
    refuse(s, Malformed);
    return -1;
  }
  return parseArg(s, &text);
}

void compileGuide(ParseState *s, const XML_Char **atts, int inAvLst) {
  const char *name = attr(atts, "name"), *fmla = attr(atts, "fmla");
  if (name == nullptr || fmla == nullptr || strchr(fmla, ' ') == nullptr) return refuse(s, Malformed);
  size_t len = strlen(name);
  // A name slot holds seven characters.
  if (len > 7 || s->nameCount + s->constCount + 1 >= MaxNames || s->guideCount >= 224) return refuse(s, Malformed);
  memcpy(s->names[s->nameCount], name, len + 1);
  s->nameLength[s->nameCount] = (uint8_t)len;
  s->nameCount++;
  s->guideCount++;
  const char *space = strchr(fmla, ' ');
  int op = Escher_Guide_operatorFromName(fmla, (int)(space - fmla));
  if (op < 0) return refuse(s, Malformed);
  int adjust = -1;
  if (op == 16 && inAvLst && strncmp(name, "adj", 3) == 0) {
    op = 17;
    adjust = name[3] == 0 ? 0 : atoi(name + 3) - 1;
    if (adjust < 0) adjust = 0;
  }
  if (!addGuideByte(s, (uint8_t)op)) return;
  const char *rest = space;
  for (int i = 0; i < Escher_Guide_operandCount(op); i++) {
    int code = parseArg(s, &rest);
    if (code < 0 || !addGuideByte(s, (uint8_t)code)) return;
  }
  if (op == 17) addGuideByte(s, (uint8_t)adjust);
}

void resetPreset(ParseState *s) {
  s->constCount = 0;
  s->nameCount = BuiltinNames;
  s->guideCount = 0;
  s->guideLength = 0;
  s->pathLength = 0;
  s->pointsExpected = 0;
  s->presetFailed = 0;
  // Without a rect element the text area is the whole box.
  s->rect[0] = 30, s->rect[1] = 29, s->rect[2] = 18, s->rect[3] = 28;
}

void finishPreset(ParseState *s) {
  if (s->presetFailed || s->pathLength == 0) return; // refused: its shapes draw nothing
  s->path[s->pathLength - 1] = 7;
  size_t p = (size_t)s->pathLength, g = (size_t)s->guideLength, c = (size_t)s->constCount;
  size_t constOffset = (g + p + 36) / 4 * 4;
  size_t size = constOffset + 4 * c;
  if (size < sizeof(Edr_ShapeDefinition)) size = sizeof(Edr_ShapeDefinition);
  uint8_t *r = (uint8_t *)Pal_Mem_calloc(1, size);
  Finished *node = (Finished *)Pal_Mem_malloc(sizeof(Finished));
  if (r == nullptr || node == nullptr) {
    Pal_Mem_free(r);
    Pal_Mem_free(node);
    s->status = 1;
    XML_StopParser(s->parser, XML_FALSE);
    return;
  }
  Edr_ShapeDefinition *d = (Edr_ShapeDefinition *)r;
  d->name = s->nameId;
  d->type = 0;
  d->guideOffset = (int32_t)(p + 32);
  d->constantOffset = (int32_t)(constOffset / 4);
  memcpy(d->rect, s->rect, 4);
  d->constantCount = (int32_t)c;
  memcpy(r + 28, s->path, p);
  memcpy(r + p + 32, s->guides, g);
  r[p + 32 + g] = 18;
  memcpy(r + constOffset, s->constants, 4 * c);
  node->record = d;
  node->next = s->finished;
  s->finished = node;
}

void XMLCALL startElementHandler(void *data, const XML_Char *el, const XML_Char **atts) {
  ParseState *s = (ParseState *)data;
  if (s->status != 0) return;
  if (s->skip > 0) {
    s->skip++;
    return;
  }
  switch (s->state) {
  case 0:
    s->state = 1;
    return;
  case 1: {
    int32_t id = s->doc->dictionary != nullptr ? Ustrdict_findCharString(s->doc->dictionary, el) : 0;
    int known = 0;
    Edr_ShapeDefinition **t = (Edr_ShapeDefinition **)s->info->shapeDefinitions;
    for (uint32_t i = 0; i < s->info->shapeDefinitionCount && id != 0; i++)
      if (t[i]->name == id) known = 1;
    size_t length = strlen(el);
    if (known || id == 0 || length >= sizeof(NamedPreset::name) - 1) {
      s->skip = 1;
      return;
    }
    resetPreset(s);
    s->nameId = id;
    s->state = 2;
    return;
  }
  case 2:
    if (s->presetFailed) {
      s->skip = 1;
    } else if (strcmp(el, "avLst") == 0) {
      s->state = 3;
    } else if (strcmp(el, "gdLst") == 0) {
      s->state = 4;
    } else if (strcmp(el, "pathLst") == 0) {
      s->state = 6;
    } else if (strcmp(el, "rect") == 0) {
      const char *keys[4] = {"l", "t", "r", "b"};
      int count = 0;
      for (int i = 0; atts[i] != nullptr; i += 2) count++;
      for (int i = 0; i < 4 && !s->presetFailed; i++) {
        int code = argCode(s, attr(atts, keys[i]));
        if (code >= 0) s->rect[i] = (uint8_t)code;
      }
      if (count != 4) refuse(s, Malformed);
      s->skip = 1;
    } else {
      s->skip = 1;
    }
    return;
  case 3:
  case 4:
  case 6:
  case 7:
  case 8:
    if (s->presetFailed) {
      s->skip = 1;
      return;
    }
    break;
  default:
    break;
  }
  switch (s->state) {
  case 3:
  case 4:
    if (strcmp(el, "gd") == 0 && !s->presetFailed) compileGuide(s, atts, s->state == 3);
    s->skip = 1;
    return;
  case 6:
    if (strcmp(el, "path") != 0 || s->presetFailed) {
      s->skip = 1;
      return;
    }
    {
      uint8_t flags = 0;
      const char *stroke = attr(atts, "stroke"), *fill = attr(atts, "fill");
      if (stroke != nullptr && strcmp(stroke, "false") == 0) flags |= 1;
      int mode = 1;
      if (fill != nullptr) {
        static const char *const modes[] = {"none", "norm", "lighten", "lightenLess", "darken", "darkenLess"};
        mode = -1;
        for (int i = 0; i < 6; i++)
          if (strcmp(fill, modes[i]) == 0) mode = i;
        if (mode < 0) {
          refuse(s, Malformed);
          s->skip = 1;
          return;
        }
      }
      flags |= (uint8_t)(mode << 1);
      const char *w = attr(atts, "w"), *h = attr(atts, "h");
      // A path with only one of w and h takes neither.
      if (w != nullptr && h != nullptr) flags |= 16;
      int ok = addPathByte(s, flags);
      if (ok && (flags & 16)) {
        int cw = argCode(s, w), ch = argCode(s, h);
        ok = cw >= 0 && ch >= 0 && addPathByte(s, (uint8_t)cw) && addPathByte(s, (uint8_t)ch);
      }
      if (!ok) {
        s->skip = 1;
        return;
      }
      s->state = 7;
    }
    return;
  case 7: {
    static const char *const commands[6] = {"moveTo", "lnTo", "arcTo", "close", "quadBezTo", "cubicBezTo"};
    static const int points[6] = {1, 1, 0, 0, 2, 3};
    int command = -1;
    for (int i = 0; i < 6; i++)
      if (strcmp(el, commands[i]) == 0) command = i;
    if (command < 0 || s->presetFailed) {
      s->skip = 1;
      return;
    }
    int ok = addPathByte(s, (uint8_t)command);
    s->pointsExpected = points[command];
    if (ok && command == 2) {
      const char *keys[4] = {"wR", "hR", "stAng", "swAng"};
      for (const char *k : keys) {
        int code = argCode(s, attr(atts, k));
        if (code < 0 || !addPathByte(s, (uint8_t)code)) {
          ok = 0;
          break;
        }
      }
    }
    if (!ok) {
      s->skip = 1;
      return;
    }
    s->state = 8;
    return;
  }
  case 8:
    if (strcmp(el, "pt") == 0 && !s->presetFailed) {
      if (s->pointsExpected <= 0) {
        refuse(s, Malformed);
      } else {
        int cx = argCode(s, attr(atts, "x"));
        int cy = cx < 0 ? -1 : argCode(s, attr(atts, "y"));
        if (cx >= 0 && cy >= 0 && addPathByte(s, (uint8_t)cx)) addPathByte(s, (uint8_t)cy);
        s->pointsExpected--;
      }
    }
    s->skip = 1;
    return;
  default:
    s->skip = 1;
    return;
  }
}

void XMLCALL endElementHandler(void *data, const XML_Char *) {
  ParseState *s = (ParseState *)data;
  if (s->status != 0) return;
  if (s->skip > 0) {
    s->skip--;
    return;
  }
  switch (s->state) {
  case 1:
    s->state = 0;
    return;
  case 2:
    finishPreset(s);
    s->state = 1;
    return;
  case 3:
  case 4:
  case 6:
    s->state = 2;
    return;
  case 7:
    addPathByte(s, 6);
    s->state = 6;
    return;
  case 8:
    s->state = 7;
    return;
  default:
    return;
  }
}

void *xmlMalloc(size_t n) { return Pal_Mem_malloc(n); }
void *xmlRealloc(void *p, size_t n) { return Pal_Mem_realloc(p, n); }
void xmlFree(void *p) { Pal_Mem_free(p); }

int addRecords(Edr_DrawingInfo *info, Edr_ShapeDefinition **records, uint32_t count) {
  if (count == 0) return 0;
  void *grown = Pal_Mem_realloc(info->shapeDefinitions,
                                (size_t)(info->shapeDefinitionCount + count) * sizeof(Edr_ShapeDefinition *));
  if (grown == nullptr) return 1;
  Edr_ShapeDefinition **table = (Edr_ShapeDefinition **)grown;
  memcpy(table + info->shapeDefinitionCount, records, count * sizeof(Edr_ShapeDefinition *));
  info->shapeDefinitions = table;
  info->shapeDefinitionCount += count;
  qsort(table, info->shapeDefinitionCount, sizeof(Edr_ShapeDefinition *), shapeDefsCmp);
  return 0;
}

const Edr_ShapeDefinition *search(const Edr_DrawingInfo *info, int32_t name) {
  Edr_ShapeDefinition **table = (Edr_ShapeDefinition **)info->shapeDefinitions;
  uint32_t lo = 0, hi = info->shapeDefinitionCount;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (table[mid]->name < name)
      lo = mid + 1;
    else if (table[mid]->name > name)
      hi = mid;
    else
      return table[mid];
  }
  return nullptr;
}

// One record: name with a type (-1 remembers a name without definition).
Edr_ShapeDefinition *typeRecord(int32_t name, int32_t type) {
  Edr_ShapeDefinition *r = (Edr_ShapeDefinition *)Pal_Mem_calloc(1, sizeof(Edr_ShapeDefinition));
  if (r != nullptr) {
    r->name = name;
    r->type = type;
  }
  return r;
}

ParseState *newParse(Edr *doc) {
  ParseState *s = (ParseState *)Pal_Mem_calloc(1, sizeof(ParseState));
  if (s == nullptr) return nullptr;
  s->doc = doc;
  s->info = doc->drawingInfo;
  for (int i = 0; i < BuiltinNames; i++) {
    strcpy(s->names[i], Builtins[i]);
    s->nameLength[i] = (uint8_t)strlen(Builtins[i]);
  }
  XML_Memory_Handling_Suite suite = {xmlMalloc, xmlRealloc, xmlFree};
  s->parser = XML_ParserCreate_MM(nullptr, &suite, nullptr);
  if (s->parser == nullptr) {
    Pal_Mem_free(s);
    return nullptr;
  }
  XML_SetUserData(s->parser, s);
  XML_SetElementHandler(s->parser, startElementHandler, endElementHandler);
  Xml_Feed_init(&s->feed, s->parser);
  return s;
}

void freeParse(ParseState *s) {
  if (s == nullptr) return;
  XML_ParserFree(s->parser);
  Xml_Feed_finish(&s->feed);
  while (s->finished != nullptr) {
    Finished *next = s->finished->next;
    Pal_Mem_free(s->finished->record);
    Pal_Mem_free(s->finished);
    s->finished = next;
  }
  Pal_Mem_free(s->index);
  Pal_Mem_free(s);
}

int feed(ParseState *s, const char *text, size_t length, int final) {
  int err = Xml_Feed_push(&s->feed, text, length, final);
  if (err == Error_OutOfMemory && s->status == 0) return err;
  if (err != 0) return s->status != 0 ? s->status : BadXml;
  return s->status;
}

// Inflates the resource and parses only the bytes of the given ranges
// (sorted, apart), one after another, stopping after the last.
int inflateResource(ParseState *s, const NamedPreset *ranges, uint32_t rangeCount) {
  ZLib_InflateState *z = nullptr;
  int status = ZLib_inflateGzipInit(&z);
  const unsigned char *in = Escher_presetShapesXml;
  size_t left = Escher_presetShapesXmlLength, at = 0;
  uint32_t next = 0; // the first range not wholly fed
  unsigned char out[1024];
  int finished = 0;
  while (status == 0 && !finished && next < rangeCount) {
    size_t inCount = left, space = sizeof out;
    status = ZLib_inflateStep(in, &inCount, out, &space, &finished, z);
    if (status != 0) break;
    in += left - inCount;
    left = inCount;
    size_t produced = sizeof out - space;
    for (uint32_t r = next; status == 0 && r < rangeCount && ranges[r].start < at + produced;
         r++) {
      // The part of [at, at + produced) inside the range.
      size_t from = at > ranges[r].start ? at : ranges[r].start;
      size_t to = at + produced < ranges[r].end ? at + produced : ranges[r].end;
      if (from < to) status = feed(s, (const char *)out + (from - at), to - from, 0);
      if (ranges[r].end <= at + produced) next = r + 1;
    }
    at += produced;
    if (produced == 0 && inCount == 0 && !finished) status = BadXml; // truncated resource
  }
  if (status == 0 && next < rangeCount) status = BadXml;
  if (ZLib_inflateFin(z) == 1) Error_setIgnoreErrOom();
  return status;
}

// The first read of the resource: its tags are followed with a small
// scanner (names, quotes, comments, depth), so that only the elements of
// presets the document uses reach the XML parser, inside a root of their
// own; the places of the presets the dictionary lacks are kept by name. The
// parser compiles the fed elements exactly as it would within the whole
// resource: they are the same bytes and it skips everything between them.
struct Scan {
  enum { Text, Open, StartName, InTag, InQuote, EndTag, Bang, Comment, Pi };
  int state;
  char quote;
  char last;       // the last byte of the bytes scanned before
  int dashes;      // '-' run in a comment, or '?' seen in a processing instruction
  uint32_t depth;  // open elements
  int preset;      // the tag being read is a preset's start tag
  int feeding;     // the current preset's bytes go to the parser
  int indexed;     // the current preset is the last indexed one
  size_t tagStart; // resource offset of the '<'
  char name[sizeof(NamedPreset::name)];
  size_t nameLength;
};

int indexPreset(ParseState *s, const char *name, size_t length, size_t start) {
  if (s->indexCount == s->indexCapacity) {
    uint32_t capacity = s->indexCapacity == 0 ? 256 : 2 * s->indexCapacity;
    NamedPreset *grown = (NamedPreset *)Pal_Mem_realloc(s->index, capacity * sizeof(NamedPreset));
    if (grown == nullptr) return 1;
    s->index = grown;
    s->indexCapacity = capacity;
  }
  NamedPreset *entry = &s->index[s->indexCount++];
  memcpy(entry->name, name, length);
  entry->name[length] = 0;
  entry->start = entry->end = (uint32_t)start;
  return 0;
}

// A preset's name is read (its start tag's '<' and name are behind): 0
// and c->feeding set when the parser is to compile it, or an error.
int choosePreset(ParseState *s, Scan *c) {
  c->feeding = 0;
  c->indexed = 0;
  // Names too long for the index are skipped, as the parse skips them.
  if (c->nameLength >= sizeof(NamedPreset::name) - 1) return 0;
  c->name[c->nameLength] = 0;
  int32_t id = s->doc->dictionary != nullptr ? Ustrdict_findCharString(s->doc->dictionary, c->name) : 0;
  if (id == 0) {
    c->indexed = 1;
    return indexPreset(s, c->name, c->nameLength, c->tagStart);
  }
  Edr_ShapeDefinition **t = (Edr_ShapeDefinition **)s->info->shapeDefinitions;
  for (uint32_t i = 0; i < s->info->shapeDefinitionCount; i++)
    if (t[i]->name == id) return 0; // known already
  c->feeding = 1;
  int err = feed(s, "<", 1, 0);
  return err == 0 ? feed(s, c->name, c->nameLength, 0) : err;
}

// A tag ended at offset end (just past its '>'): a preset's element that
// ends there is closed.
void endPreset(ParseState *s, Scan *c, size_t end) {
  if (c->indexed) s->index[s->indexCount - 1].end = (uint32_t)end;
  c->indexed = 0;
  c->feeding = 0;
}

// Moves *i to the next ch in b[*i, n); false, with *i at the last byte,
// when these bytes hold none.
bool findInBytes(const char *b, size_t n, size_t *i, char ch) {
  const char *hit = (const char *)memchr(b + *i, ch, n - *i);
  *i = hit != nullptr ? (size_t)(hit - b) : n - 1;
  return hit != nullptr;
}

// Ends the preset whose last byte is b[i]: what of it is still to be fed
// (from fedFrom on) goes to the parser first.
int closePreset(ParseState *s, Scan *c, const char *b, size_t fedFrom, size_t i, size_t at) {
  if (c->feeding) {
    int err = feed(s, b + fedFrom, i + 1 - fedFrom, 0);
    if (err != 0) return err;
  }
  endPreset(s, c, at + i + 1);
  return 0;
}

// Scans bytes [0, n) of the inflated resource, which start at offset at.
int scanBytes(ParseState *s, Scan *c, const char *b, size_t n, size_t at) {
  size_t fedFrom = 0; // bytes of a fed preset not yet given to the parser start here
  for (size_t i = 0; i < n; i++) {
    char ch = b[i];
    switch (c->state) {
    case Scan::Text: {
      if (!findInBytes(b, n, &i, '<')) break;
      c->state = Scan::Open;
      c->tagStart = at + i;
      break;
    }
    case Scan::Open:
      if (ch == '/') {
        c->state = Scan::EndTag;
      } else if (ch == '!') {
        c->state = Scan::Bang;
        c->dashes = 0;
      } else if (ch == '?') {
        c->state = Scan::Pi;
        c->dashes = 0;
      } else {
        // Only a preset's name is wanted: other tags go straight on to
        // their end.
        c->preset = c->depth == 1;
        c->state = c->preset ? Scan::StartName : Scan::InTag;
        c->nameLength = 0;
        i--; // the name's first character
      }
      break;
    case Scan::StartName:
      if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '/' || ch == '>') {
        c->state = Scan::InTag;
        if (c->preset) {
          int err = choosePreset(s, c);
          if (err != 0) return err;
          fedFrom = i;
        }
        i--; // the tag goes on with this character
      } else if (c->nameLength < sizeof c->name - 1) {
        c->name[c->nameLength++] = ch;
      } else {
        c->nameLength = sizeof c->name; // too long
      }
      break;
    case Scan::InTag: {
      // Attributes run to a quote or the tag's end; an empty element's tag
      // ends with "/>".
      while (i < n && b[i] != '"' && b[i] != '\'' && b[i] != '>') i++;
      if (i == n) break;
      ch = b[i];
      if (ch != '>') {
        c->state = Scan::InQuote;
        c->quote = ch;
        break;
      }
      c->state = Scan::Text;
      if ((i > 0 ? b[i - 1] : c->last) != '/') {
        c->depth++;
      } else if (c->preset) {
        // An empty preset element ends with its start tag.
        if (int err = closePreset(s, c, b, fedFrom, i, at); err != 0) return err;
      }
      c->preset = 0;
      break;
    }
    case Scan::InQuote: {
      if (!findInBytes(b, n, &i, c->quote)) break;
      c->state = Scan::InTag;
      break;
    }
    case Scan::EndTag: {
      if (!findInBytes(b, n, &i, '>')) break;
      c->state = Scan::Text;
      if (c->depth == 0) return BadXml;
      c->depth--;
      if (c->depth == 1 && (c->feeding || c->indexed))
        if (int err = closePreset(s, c, b, fedFrom, i, at); err != 0) return err;
      break;
    }
    case Scan::Bang:
      // "<!--" opens a comment; any other declaration ends at '>'.
      if (ch == '-' && c->dashes < 2) {
        if (++c->dashes == 2) {
          c->state = Scan::Comment;
          c->dashes = 0;
        }
      } else if (ch == '>') {
        c->state = Scan::Text;
      }
      break;
    case Scan::Comment:
      if (ch == '-') {
        c->dashes++;
      } else {
        if (ch == '>' && c->dashes >= 2) c->state = Scan::Text;
        c->dashes = 0;
      }
      break;
    case Scan::Pi:
      if (ch == '>' && c->dashes) c->state = Scan::Text;
      c->dashes = ch == '?';
      break;
    default:
      break;
    }
  }
  if (n > 0) c->last = b[n - 1];
  if (c->feeding && fedFrom < n) return feed(s, b + fedFrom, n - fedFrom, 0);
  return 0;
}

// Inflates the whole resource through the scanner.
int scanResource(ParseState *s) {
  ZLib_InflateState *z = nullptr;
  int status = ZLib_inflateGzipInit(&z);
  const unsigned char *in = Escher_presetShapesXml;
  size_t left = Escher_presetShapesXmlLength, at = 0;
  unsigned char out[1024];
  int finished = 0;
  Scan c;
  memset(&c, 0, sizeof c);
  if (status == 0) status = feed(s, "<p>", 3, 0);
  while (status == 0 && !finished) {
    size_t inCount = left, space = sizeof out;
    status = ZLib_inflateStep(in, &inCount, out, &space, &finished, z);
    if (status != 0) break;
    in += left - inCount;
    left = inCount;
    size_t produced = sizeof out - space;
    status = scanBytes(s, &c, (const char *)out, produced, at);
    at += produced;
    if (status == 0 && produced == 0 && inCount == 0 && !finished) status = BadXml; // truncated resource
  }
  // The resource ends outside every tag and element.
  if (status == 0 && (c.depth != 0 || c.state != Scan::Text)) status = BadXml;
  if (status == 0) status = feed(s, "</p>", 4, 1);
  if (ZLib_inflateFin(z) == 1) Error_setIgnoreErrOom();
  return status;
}

// Adds the records of a finished parse to the table. 0 or 1 (nothing added).
int addFinished(ParseState *s) {
  uint32_t count = 0;
  for (Finished *f = s->finished; f != nullptr; f = f->next) count++;
  if (count == 0) return 0;
  Edr_ShapeDefinition **records = (Edr_ShapeDefinition **)Pal_Mem_malloc(count * sizeof(Edr_ShapeDefinition *));
  if (records == nullptr) return 1;
  uint32_t i = 0;
  for (Finished *f = s->finished; f != nullptr; f = f->next) records[i++] = f->record;
  int status = addRecords(s->info, records, count);
  if (status == 0)
    for (Finished *f = s->finished; f != nullptr; f = f->next) f->record = nullptr; // the table's now
  Pal_Mem_free(records);
  return status;
}

// Compiles, when name is an indexed preset's, every indexed preset whose
// name the dictionary now holds into the table, with one inflate. A preset
// is name's when the dictionary finds its element's name as name: by the
// dictionary's own comparison, as the read does, so a shape that spells a
// preset otherwise (an inserted "Star5") has it too. 0, or an error (the
// presets stay indexed).
int takeNamedPreset(Edr *doc, Edr_DrawingInfo *info, int32_t name) {
  if (info->namedPresetCount == 0 || doc->dictionary == nullptr) return 0;
  NamedPreset *table = (NamedPreset *)info->namedPresets;
  NamedPreset *ranges = (NamedPreset *)Pal_Mem_malloc(info->namedPresetCount * sizeof(NamedPreset));
  if (ranges == nullptr) return 1;
  // The table is in resource order, so the ranges are too.
  uint32_t count = 0;
  int hit = 0;
  for (uint32_t i = 0; i < info->namedPresetCount; i++) {
    int32_t id = Ustrdict_findCharString(doc->dictionary, table[i].name);
    if (id == 0) continue;
    if (id == name) hit = 1;
    ranges[count++] = table[i];
  }
  ParseState *s = hit ? newParse(doc) : nullptr;
  if (s == nullptr) {
    Pal_Mem_free(ranges);
    return hit ? 1 : 0;
  }
  // The presets' elements alone, inside a root of their own.
  int err = feed(s, "<p>", 3, 0);
  if (err == 0) err = inflateResource(s, ranges, count);
  if (err == 0) err = feed(s, "</p>", 4, 1);
  if (err == 0) err = addFinished(s);
  freeParse(s);
  if (err != 1) {
    // Compiled, or refused (their shapes draw nothing): no longer indexed.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < info->namedPresetCount; i++)
      if (Ustrdict_findCharString(doc->dictionary, table[i].name) == 0) table[kept++] = table[i];
    info->namedPresetCount = kept;
  }
  Pal_Mem_free(ranges);
  return err;
}

// The rectangle's element as the resource holds it: the geometry of nearly
// every placeholder and picture, so a document naming no other preset never
// inflates the resource. A later read skips it, as it skips every preset
// already compiled.
const char RectPreset[] =
    "<rect><cxnLst><cxn ang=\"3cd4\"><pos x=\"hc\" y=\"t\" /></cxn><cxn ang=\"cd2\"><pos x=\"l\" y=\"vc\" /></cxn>"
    "<cxn ang=\"cd4\"><pos x=\"hc\" y=\"b\" /></cxn><cxn ang=\"0\"><pos x=\"r\" y=\"vc\" /></cxn></cxnLst>"
    "<rect l=\"l\" t=\"t\" r=\"r\" b=\"b\" /><pathLst><path><moveTo><pt x=\"l\" y=\"t\" /></moveTo>"
    "<lnTo><pt x=\"r\" y=\"t\" /></lnTo><lnTo><pt x=\"r\" y=\"b\" /></lnTo><lnTo><pt x=\"l\" y=\"b\" /></lnTo>"
    "<close /></path></pathLst></rect>";

// Compiles the rectangle without reading the resource when name is the
// dictionary's "rect". 0 (nothing done for another name), or an error.
int takeRect(Edr *doc, int32_t name) {
  if (doc->dictionary == nullptr || Ustrdict_findCharString(doc->dictionary, "rect") != name) return 0;
  ParseState *s = newParse(doc);
  if (s == nullptr) return 1;
  int err = feed(s, "<p>", 3, 0);
  if (err == 0) err = feed(s, RectPreset, sizeof RectPreset - 1, 0);
  if (err == 0) err = feed(s, "</p>", 4, 1);
  if (err == 0) err = addFinished(s);
  freeParse(s);
  return err;
}

} // namespace

int loadShapeDefinitions(Edr *doc) {
  Edr_DrawingInfo *info = doc->drawingInfo;
  ParseState *s = newParse(doc);
  if (s == nullptr) return 1;
  int status = scanResource(s);
  if (status == 0) status = addFinished(s);
  if (status == 0) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s->indexCount; i++)
      if (s->index[i].end > s->index[i].start) s->index[kept++] = s->index[i];
    Edr_ShapeDefinitions_destroyNamed(info->namedPresets, info->namedPresetCount);
    info->namedPresets = s->index;
    info->namedPresetCount = kept;
    s->index = nullptr;
    info->presetReads++;
  }
  freeParse(s);
  return status;
}

int Edr_ShapeDefinition_find(Edr *doc, int32_t name, const Edr_ShapeDefinition **definition) {
  if (definition == nullptr) return Error_BadArgument;
  *definition = nullptr;
  if (doc == nullptr || doc->drawingInfo == nullptr) return Error_BadArgument;
  if (name == 0) return 0;
  Edr_DrawingInfo *info = doc->drawingInfo;
  const Edr_ShapeDefinition *found = search(info, name);
  if (found == nullptr) {
    if (info->drawingml) {
      int err = info->presetReads == 0 ? takeRect(doc, name) : 0;
      if (err == 0 && info->presetReads == 0 && search(info, name) == nullptr) err = loadShapeDefinitions(doc);
      if (err == 0 && search(info, name) == nullptr) err = takeNamedPreset(doc, info, name);
      if (err != 0) return err;
    } else {
      char *text = nullptr;
      int err = doc->dictionary != nullptr ? Ustrdict_getStringCharE(doc->dictionary, name, &text) : 0;
      if (err != 0) {
        Pal_Mem_free(text);
        return err;
      }
      int type = -1;
      if (text == nullptr || Escher_Shape_convertNameToType(text, &type) != 0) type = -1;
      Pal_Mem_free(text);
      Edr_ShapeDefinition *r = typeRecord(name, type);
      if (r == nullptr) return 1;
      err = addRecords(info, &r, 1);
      if (err != 0) {
        Pal_Mem_free(r);
        return err;
      }
    }
    found = search(info, name);
    if (found == nullptr) {
      // Remembered as a miss: the resource is not read again for it.
      Edr_ShapeDefinition *r = typeRecord(name, -1);
      if (r == nullptr) return 1;
      if (addRecords(info, &r, 1) != 0) {
        Pal_Mem_free(r);
        return 1;
      }
      return 0;
    }
  }
  *definition = found->type >= 0 ? found : nullptr;
  return 0;
}
