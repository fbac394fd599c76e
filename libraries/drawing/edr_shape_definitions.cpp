#include "libraries/drawing/edr_shape_definitions.h"

#include <expat.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/edr/edr_document.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/escher/escher_presets.h"
#include "libraries/powerpoint/escher/escher_shapes.h"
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
  int nameCount;
  int guideCount;
  uint8_t guides[MaxGuideBytes + 4];
  int guideLength;
  uint8_t path[MaxPathBytes + 4];
  int pathLength;
  int pointsExpected;
  XML_Parser parser;
  Finished *finished;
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
    if (strlen(s->names[i]) == n && memcmp(s->names[i], start, n) == 0) return i;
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
    if (id == 0 || known || strlen(el) >= 31) {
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

} // namespace

int loadShapeDefinitions(Edr *doc) {
  Edr_DrawingInfo *info = doc->drawingInfo;
  ParseState *s = (ParseState *)Pal_Mem_calloc(1, sizeof(ParseState));
  if (s == nullptr) return 1;
  s->doc = doc;
  s->info = info;
  for (int i = 0; i < BuiltinNames; i++) strcpy(s->names[i], Builtins[i]);
  XML_Memory_Handling_Suite suite = {xmlMalloc, xmlRealloc, xmlFree};
  s->parser = XML_ParserCreate_MM(nullptr, &suite, nullptr);
  ZLib_InflateState *z = nullptr;
  int status = s->parser == nullptr ? 1 : ZLib_inflateGzipInit(&z);
  if (status == 0) {
    XML_SetUserData(s->parser, s);
    XML_SetElementHandler(s->parser, startElementHandler, endElementHandler);
    const unsigned char *in = Escher_presetShapesXml;
    size_t left = Escher_presetShapesXmlLength;
    unsigned char out[1024];
    int finished = 0;
    while (status == 0 && !finished) {
      size_t inCount = left, space = sizeof out;
      status = ZLib_inflateStep(in, &inCount, out, &space, &finished, z);
      if (status != 0) break;
      in += left - inCount;
      left = inCount;
      size_t produced = sizeof out - space;
      if (XML_Parse(s->parser, (const char *)out, (int)produced, finished) == XML_STATUS_ERROR)
        status = s->status != 0 ? s->status : BadXml;
      else if (s->status != 0)
        status = s->status;
      if (produced == 0 && inCount == 0 && !finished) status = BadXml; // truncated resource
    }
  }
  if (status == 0) {
    uint32_t count = 0;
    for (Finished *f = s->finished; f != nullptr; f = f->next) count++;
    Edr_ShapeDefinition **records =
        count != 0 ? (Edr_ShapeDefinition **)Pal_Mem_malloc(count * sizeof(Edr_ShapeDefinition *)) : nullptr;
    if (count != 0 && records == nullptr) status = 1;
    uint32_t i = 0;
    for (Finished *f = s->finished; status == 0 && f != nullptr; f = f->next) records[i++] = f->record;
    if (status == 0) status = addRecords(info, records, count);
    if (status == 0)
      for (Finished *f = s->finished; f != nullptr; f = f->next) f->record = nullptr; // the table's now
    Pal_Mem_free(records);
  }
  if (ZLib_inflateFin(z) == 1) Error_setIgnoreErrOom();
  if (s->parser != nullptr) XML_ParserFree(s->parser);
  while (s->finished != nullptr) {
    Finished *next = s->finished->next;
    Pal_Mem_free(s->finished->record);
    Pal_Mem_free(s->finished);
    s->finished = next;
  }
  Pal_Mem_free(s);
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
      int err = loadShapeDefinitions(doc);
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
