// The resource control reader: entities into control definitions, and
// definitions into controls.
#include "ui/model/rscctrl.h"

#include <stdarg.h>
#include <stdio.h>

#include "libraries/core/screen_db.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/interfaces/control_calls.h"

namespace {

// Kind codes of the entities.
enum {
  Kind_Resource = 2,
  Kind_Animation = 4,
  Kind_Effect = 8,
  Kind_Button = 0x10,
  Kind_Checkbox = 0x30,
  Kind_Grid = 0x40,
  Kind_Image = 0x50,
  Kind_Label = 0x60,
  Kind_Mathpath = 0x80,
  Kind_Panel = 0x90,
  Kind_Radiobutton = 0xA0,
  Kind_Slider = 0xB0,
  Kind_Textfield = 0xC0,
  Kind_Window = 0xD0
};

struct Entity {
  const char *name;
  int32_t kind;
  InterfaceID id;
  bool container;
};

const Entity Entities[] = {
    {"resource", Kind_Resource, 0, false},        {"animation", Kind_Animation, 0, false},
    {"effect", Kind_Effect, 0, false},            {"button", Kind_Button, 0x1060001, false},
    {"checkbox", Kind_Checkbox, 0x1060005, false}, {"grid", Kind_Grid, 0x106000F, true},
    {"image", Kind_Image, 0x1060007, false},       {"label", Kind_Label, 0x1060009, false},
    {"mathpath", Kind_Mathpath, 0x1060010, true},  {"panel", Kind_Panel, 0x1060011, true},
    {"window", Kind_Window, 0x1060019, true},      {"radiobutton", Kind_Radiobutton, 0x1060012, false},
    {"slider", Kind_Slider, 0x1060017, true},      {"textfield", Kind_Textfield, 0x1060018, false}};

const Entity *entityOfKind(int32_t kind) {
  for (const Entity &e : Entities)
    if (e.kind == (kind & 0xFF)) return &e;
  return nullptr;
}

bool isContainer(int32_t kind) {
  const Entity *e = entityOfKind(kind);
  return e != nullptr && e->container;
}

bool isControl(int32_t kind) { return (kind & 0xFF) >= Kind_Button; }

int compare(const char *a, const char *b) { return Ustring_strcasecmp(a, b); }

void release(IUnknownBaseClass *object) {
  if (object != nullptr) ((IUnknown_Methods *)object->methodTable)->release(object);
}

// A step's error: released at once; true when there was one.
bool failed(IErrorClass *error) {
  if (error == nullptr) return false;
  release((IUnknownBaseClass *)error);
  return true;
}

// Design-unit values are clamped here, well inside 32 bits.
const int64_t UnitLimit = 0x3FFFFFFF;

// The definition of one control entity while it is read.
} // namespace

struct Rscctrl_Definition {
  int32_t kind;
  uint32_t given[4];
  int32_t id;
  char style[80];
  int32_t x, y, width, height;
  int32_t alpha;
  int32_t adjust;
  int32_t originX, originY;
  int32_t scaleX, scaleY;
  int32_t extentX, extentY;
  int32_t visible, enabled;
  bool display;
  char text[256];
  int32_t autosize;
  int32_t properties[128];
  bool propertyGiven[128];
  IUnknownBaseClass *control; // one reference
};

namespace {

// Reads "%d" or "%d,%d" etc. into outputs; false when not every output was
// read (those read keep their values).
bool numbers(const char *text, int count, int32_t *a, int32_t *b = nullptr, int32_t *c = nullptr,
             int32_t *d = nullptr) {
  int32_t *outs[4] = {a, b, c, d};
  const char *p = text;
  for (int i = 0; i < count; i++) {
    while (*p == ' ' || *p == '\t') p++;
    bool negative = *p == '-';
    if (negative || *p == '+') p++;
    if (!(*p >= '0' && *p <= '9')) return false;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p++ - '0');
      if (v > 0x7FFFFFFFLL + 1) return false; // out of range
    }
    v = negative ? -v : v;
    // The most negative value has no positive counterpart: refused.
    if (v < -0x7FFFFFFFLL || v > 0x7FFFFFFFLL) return false;
    *outs[i] = (int32_t)v;
    while (*p == ' ' || *p == '\t') p++;
    if (i + 1 < count) {
      if (*p != ',') return false;
      p++;
    }
  }
  return true;
}

// One word of up to 79 characters.
void word(const char *text, char *out) {
  int n = 0;
  while (*text == ' ' || *text == '\t') text++;
  while (text[n] != '\0' && text[n] != ' ' && text[n] != '\t' && n < 79) {
    out[n] = text[n];
    n++;
  }
  out[n] = '\0';
}

struct Units {
  int64_t designW, designH, inputW, inputH, num, den;
};

Units units(Rscctrl *r) {
  Units u = {r->designWidth, r->designHeight, r->inputWidth, r->inputHeight, r->unitNumerator,
             r->unitDenominator};
  return u;
}

// A design-unit value on one axis: a negative -v is v scaled from the
// design screen to the input area (and from millimetres); sums are wide and
// the result is clamped.
int32_t convert(Rscctrl *r, int32_t v, bool vertical) {
  if (v >= 0) return v;
  __int128 value = -(int64_t)v;
  Units u = units(r);
  int64_t design = vertical ? u.designH : u.designW, input = vertical ? u.inputH : u.inputW;
  if (u.num > 0 && u.den > 0 && design > 0 && input > 0)
    value = value * u.num * design / ((__int128)u.den * input);
  if (value > UnitLimit) value = UnitLimit;
  return (int32_t)value;
}

/* ---- building ----------------------------------------------------------------------------- */

int pop(Rscctrl *r);

int update(IUnknownBaseClass *control, int32_t kind) {
  if (isContainer(kind) && failed(IControl_call(control, IControlPanel_Slot_update))) return 0;
  return 1;
}

void adjust(Rscctrl *r, Rscctrl_Definition *d) {
  d->x = convert(r, d->x, false);
  d->width = convert(r, d->width, false);
  d->y = convert(r, d->y, true);
  d->height = convert(r, d->height, true);
  int64_t g = convert(r, -100, false), h = convert(r, -100, true);
  // Without usable sizes there is nothing to correct.
  if ((d->adjust & 1) && g != h && g > 0 && h > 0) {
    int64_t sx, sy;
    bool small = (d->adjust & 2) ? g < h : h < g;
    if (small) {
      sx = 100;
      sy = 100 * h / g;
    } else {
      sx = 100 * g / h;
      sy = 100;
    }
    if (sx > 0 && sy > 0) {
      if (d->originX > 0) d->originX = (int32_t)(d->originX * 100LL / sx);
      if (d->originY > 0) d->originY = (int32_t)(d->originY * 100LL / sy);
      d->width = (int32_t)(d->width * 100LL / sx);
      d->height = (int32_t)(d->height * 100LL / sy);
      d->scaleX = (int32_t)sx;
      d->scaleY = (int32_t)sy;
    }
  }
  if (d->given[0] & 4) {
    if (d->width == 0 && d->extentX != 0) d->width = convert(r, d->extentX, false) - d->x;
    if (d->height == 0 && d->extentY != 0) d->height = convert(r, d->extentY, true) - d->y;
  }
}

int create(Rscctrl *r, Rscctrl_Definition *d) {
  const Entity *e = entityOfKind(d->kind);
  if (e == nullptr || e->id == 0) return 0;
  d->control = IControlMgrClass_createControlIn(r->controlManager, r->runTimeContext, e->id, d->id,
                                                d->style[0] != '\0' ? d->style : nullptr, d->x, d->y);
  IUnknownBaseClass *c = d->control;
  if (c == nullptr) return 0;
  if (d->style[0] == '\0' && failed(IControl_callObject(c, IControlBase_Slot_setBackground, nullptr)))
    return 0;
  adjust(r, d);
  if ((d->given[0] & 1) && failed(IControl_callPair(c, IControlBase_Slot_setPosition, d->x, d->y))) return 0;
  if (d->scaleX != 0 && d->scaleY != 0 &&
      failed(IControl_callPair(c, IControlBase_Slot_setScale, d->scaleX, d->scaleY)))
    return 0;
  if ((d->width > 0 || d->height > 0) &&
      failed(IControl_callPair(c, IControlBase_Slot_setDimensions, d->width, d->height)))
    return 0;
  if ((d->originX > 0 || d->originY > 0) &&
      failed(IControl_callPair(c, IControlBase_Slot_setOrigin, d->originX, d->originY)))
    return 0;
  if (d->alpha >= 0 && failed(IControl_callInt(c, IControlBase_Slot_setAlpha, d->alpha & 0xFF))) return 0;
  if (d->style[0] == '\0' && failed(IControl_callObject(c, IControlBase_Slot_setBorder, nullptr))) return 0;
  if (d->display) {
    if (failed(IControl_callInt(c, IControlBase_Slot_setEnabled, d->enabled > 0))) return 0;
    if (failed(IControl_callInt(c, IControlBase_Slot_setVisible, d->visible > 0))) return 0;
  }
  for (int i = 0; i < 128; i++)
    if (d->propertyGiven[i] && failed(IControl_callPair(c, IControlBase_Slot_setProperty, i, d->properties[i])))
      return 0;
  int32_t kind = d->kind & 0xFF;
  if (kind == Kind_Label && (d->given[0] & 0x20000) &&
      failed(IControl_callInt(c, IControlLabel_Slot_setAutoSize, d->autosize > 0)))
    return 0;
  bool texts = kind == Kind_Button || kind == Kind_Label || kind == Kind_Checkbox ||
               kind == Kind_Radiobutton || kind == Kind_Textfield;
  if (texts && d->text[0] != '\0' && failed(IControl_callText(c, IControlBase_Slot_setText, d->text)))
    return 0;
  return 1;
}

int push(Rscctrl *r, Rscctrl_Definition *d) {
  if (d->control == nullptr) return 0;
  r->lastPushed = 0;
  if (r->stackCount > 0) {
    int top = r->stackCount - 1;
    if (!isContainer(r->stackKinds[top]) ||
        failed(IControl_callObject(r->stack[top], IControlPanel_Slot_addControl, d->control))) {
      release(d->control);
      d->control = nullptr;
      return 0;
    }
  }
  if (isContainer(d->kind) || r->stackCount == 0) {
    if (r->stackCount >= Rscctrl_StackSize) {
      release(d->control);
      d->control = nullptr;
      return 0;
    }
    r->stack[r->stackCount] = d->control;
    r->stackKinds[r->stackCount] = d->kind;
    r->stackLevels[r->stackCount] = r->currentLevel;
    r->stackCount++;
    r->lastPushed = isContainer(d->kind) ? 1 : 0;
  } else {
    release(d->control); // the parent keeps it
  }
  d->control = nullptr;
  return 1;
}

int pop(Rscctrl *r) {
  if (r->stackCount == 0) return 0;
  int top = --r->stackCount;
  IUnknownBaseClass *c = r->stack[top];
  int32_t kind = r->stackKinds[top];
  r->stack[top] = nullptr;
  r->stackKinds[top] = 0;
  r->lastPushed = 0;
  int ok = update(c, kind);
  release(c);
  return ok;
}

/* ---- reading ------------------------------------------------------------------------------- */

struct Buffers {
  char name[Pdi_NameSize], value[256];
  int nameCapacity, valueCapacity;
  void reset() {
    nameCapacity = (int)sizeof name;
    valueCapacity = (int)sizeof value;
  }
};

void frameParameter(Rscctrl *r, Rscctrl_Definition *d, const char *name, const char *value) {
  if (compare(name, "position") == 0) {
    d->given[0] |= 1;
    numbers(value, 2, &d->x, &d->y);
  } else if (compare(name, "size") == 0) {
    d->given[0] |= 2;
    numbers(value, 2, &d->width, &d->height);
  } else if (compare(name, "extent") == 0) {
    d->given[0] |= 4;
    numbers(value, 2, &d->extentX, &d->extentY);
  } else if (compare(name, "alpha") == 0) {
    d->given[0] |= 8;
    numbers(value, 1, &d->alpha);
  } else if (compare(name, "style") == 0) {
    d->given[0] |= 16;
    word(value, d->style);
  } else if (compare(name, "screen") == 0) {
    d->given[0] |= 32;
    int32_t w = 0, h = 0;
    if (!r->designGiven && numbers(value, 2, &w, &h)) {
      r->designWidth = w;
      r->designHeight = h;
    }
  } else if (compare(name, "adjust") == 0) {
    d->given[0] |= 64;
    numbers(value, 1, &d->adjust);
  } else if (compare(name, "origin") == 0) {
    d->given[0] |= 128;
    numbers(value, 2, &d->originX, &d->originY);
  } else if (compare(name, "id") == 0) {
    d->given[0] |= 256;
    numbers(value, 1, &d->id);
  } else if (compare(name, "units") == 0 && compare(value, "mm") == 0) {
    Kelda_Screen *s = Kelda_Screen_get(r->context, 0);
    r->unitNumerator = (int64_t)(s != nullptr ? Kelda_Screen_getResolution(s) : 0) * 10;
    r->unitDenominator = 254;
  }
}

// The text of a record's value, or of string "string" when the value is empty.
void recordText(Rscctrl *r, Pdi *pdi, Rscctrl_Definition *d, Buffers &b) {
  int n = 0;
  for (; b.value[n] != '\0' && n < (int)sizeof d->text - 1; n++) d->text[n] = b.value[n];
  d->text[n] = '\0';
  Buffers p;
  p.reset();
  for (int first = 1; Pdi_property(pdi, first, p.name, &p.nameCapacity, p.value, &p.valueCapacity);
       first = 0, p.reset()) {
    if (compare(p.name, "autosize") == 0) {
      d->given[0] |= 0x20000;
      numbers(p.value, 1, &d->autosize);
    } else if (compare(p.name, "string") == 0 && d->text[0] == '\0' && r->stringLookup != nullptr) {
      int32_t number = 0;
      const char *text = nullptr;
      if (numbers(p.value, 1, &number) && r->stringLookup(r->stringData, number, &text) == 0 &&
          text != nullptr) {
        int i = 0;
        for (; text[i] != '\0' && i < (int)sizeof d->text - 1; i++) d->text[i] = text[i];
        d->text[i] = '\0';
      }
    }
  }
}

void displayRecord(Pdi *pdi, Rscctrl_Definition *d, Buffers &b) {
  d->display = true;
  numbers(b.value, 1, &d->visible);
  Buffers p;
  p.reset();
  for (int first = 1; Pdi_property(pdi, first, p.name, &p.nameCapacity, p.value, &p.valueCapacity);
       first = 0, p.reset())
    if (compare(p.name, "enabled") == 0) numbers(p.value, 1, &d->enabled);
}

void propertyRecord(Pdi *pdi, Rscctrl_Definition *d, Buffers &b) {
  int32_t value = 0, type = -1;
  numbers(b.value, 1, &value);
  Buffers p;
  p.reset();
  for (int first = 1; Pdi_property(pdi, first, p.name, &p.nameCapacity, p.value, &p.valueCapacity);
       first = 0, p.reset())
    if (compare(p.name, "type") == 0) numbers(p.value, 1, &type);
  // Property numbers index a table of 128.
  if (type < 0 || type > 127) return;
  d->properties[type] = value;
  d->propertyGiven[type] = true;
}

int processControl(Rscctrl *r, Pdi *pdi, int32_t kind, bool topLevel) {
  Rscctrl_Definition *d = (Rscctrl_Definition *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return 0;
  d->kind = kind;
  d->alpha = -1;
  d->scaleX = d->scaleY = 100;
  d->visible = d->enabled = 1;
  d->id = -1;
  Buffers b;
  b.reset();
  // The frame: parameters of the BEGIN line.
  Buffers p;
  p.reset();
  r->pdi.recordStart = Pdi_entity(pdi);
  for (int first = 1; Pdi_property(pdi, first, p.name, &p.nameCapacity, p.value, &p.valueCapacity);
       first = 0, p.reset())
    frameParameter(r, d, p.name, p.value);
  if ((d->given[0] & 256) && d->id == 0) { // an id of 0 skips the entity
    Pal_Mem_free(d);
    return 1;
  }
  if (topLevel) {
    bool wanted = r->requestedId <= 0 || d->id == r->requestedId;
    if (r->definitionOnly) {
      if (r->found && r->definitionEnd == nullptr) r->definitionEnd = Pdi_entity(pdi);
      if (wanted) {
        r->definitionStart = Pdi_entity(pdi);
        r->definitionEnd = nullptr;
        r->found = 1;
      }
    }
    if (!wanted || r->definitionOnly) {
      Pal_Mem_free(d);
      return 1;
    }
  }
  pdi->recordStart = Pdi_entity(pdi);
  for (b.reset(); Pdi_record(pdi, Pdi_Position_InEntity, b.name, &b.nameCapacity, b.value, &b.valueCapacity);
       b.reset()) {
    const Entity *e = entityOfKind(kind);
    if (e != nullptr && compare(b.name, e->name) == 0) recordText(r, pdi, d, b);
    else if (compare(b.name, "display") == 0) displayRecord(pdi, d, b);
    else if (compare(b.name, "property") == 0) propertyRecord(pdi, d, b);
  }
  // A control that cannot be built ends the reading; what was built stays.
  int ok = create(r, d) && push(r, d);
  if (!ok) release(d->control);
  Pal_Mem_free(d);
  return ok;
}

int processResource(Rscctrl *r, Pdi *pdi) {
  if (r->definitionOnly) return 1;
  r->baseLevel = 2;
  Buffers b;
  pdi->recordStart = Pdi_entity(pdi);
  for (b.reset(); Pdi_record(pdi, Pdi_Position_InEntity, b.name, &b.nameCapacity, b.value, &b.valueCapacity);
       b.reset()) {
    if (compare(b.name, "screen") == 0) {
      int32_t w = 0, h = 0;
      if (numbers(b.value, 2, &w, &h)) {
        r->designWidth = w;
        r->designHeight = h;
        r->designGiven = 1;
      }
    } else if (compare(b.name, "units") == 0 && compare(b.value, "mm") == 0) {
      Kelda_Screen *s = Kelda_Screen_get(r->context, 0);
      r->unitNumerator = (int64_t)(s != nullptr ? Kelda_Screen_getResolution(s) : 0) * 10;
      r->unitDenominator = 254;
    }
  }
  return 1;
}

int kindOf(const char *name) {
  for (const Entity &e : Entities)
    if (compare(e.name, name) == 0) return e.kind;
  return 0;
}

int process(Pdi *pdi, void *data, int depth, const char *name) {
  Rscctrl *r = (Rscctrl *)data;
  int32_t kind = kindOf(name);
  int base = r->definitionOnly ? 1 : r->baseLevel;
  // The entries whose entities have closed leave the stack: every entry
  // pushed at this depth or deeper, counted by entries rather than by the
  // levels closed (a childless container or leaf closes nothing of its own).
  while (r->stackCount > 0 && r->stackLevels[r->stackCount - 1] >= depth) {
    if (r->stackCount == 1) return 0; // beside the root: the tree is complete
    if (!pop(r)) {
      r->failed = 1;
      return 0;
    }
  }
  // Entities below a control that was not wanted are skipped.
  if (r->stackCount == 0 && depth > base) return 1;
  r->currentLevel = depth;
  r->kind = kind;
  if (kind == Kind_Resource) return processResource(r, pdi);
  if (!isControl(kind)) return 1;
  return processControl(r, pdi, kind, depth <= base);
}

int load(Rscctrl *r, int32_t id) {
  r->requestedId = id;
  r->currentLevel = 0;
  r->stackCount = 0;
  r->lastPushed = 0;
  r->found = 0;
  r->failed = 0;
  r->definitionStart = r->definitionEnd = nullptr;
  r->designWidth = r->designHeight = 0;
  r->designGiven = 0;
  r->unitNumerator = r->unitDenominator = 1;
  Kelda_Screen *s = r->context != nullptr ? Kelda_Screen_get(r->context, 0) : nullptr;
  r->inputWidth = s != nullptr ? Kelda_Screen_getInputWidth(s) : 0;
  r->inputHeight = s != nullptr ? Kelda_Screen_getInputHeight(s) : 0;
  if (!Pdi_init(&r->pdi, compare, process, r, r->text, "resource", "animation", "effect", "button",
                "checkbox", "grid", "image", "label", "mathpath", "panel", "window", "radiobutton",
                "slider", "textfield", (const char *)nullptr))
    return 0;
  return Pdi_parse(&r->pdi) && !r->failed;
}

void clearStack(Rscctrl *r) {
  while (r->stackCount > 0) release(r->stack[--r->stackCount]);
}

} // namespace

int Rscctrl_initialise(Rscctrl *reader, IUnknownBaseClass *controlManager, Kelda_Context *ctx,
                       CtrlRunTimeContext *runTimeContext, Rscctrl_StringFn lookup, void *lookupData,
                       const char *text) {
  if (reader == nullptr) return 0;
  *reader = Rscctrl{};
  reader->controlManager = controlManager;
  reader->context = ctx;
  reader->runTimeContext = runTimeContext;
  reader->stringLookup = lookup;
  reader->stringData = lookupData;
  reader->baseLevel = 1;
  if (text != nullptr && (reader->text = Ustring_strdup(text)) == nullptr) return 0;
  return 1;
}

void Rscctrl_finalise(Rscctrl *reader) {
  if (reader == nullptr) return;
  clearStack(reader);
  Pal_Mem_free(reader->text);
  *reader = Rscctrl{};
}

int Rscctrl_buffer(Rscctrl *reader, const char *location) {
  if (reader == nullptr || location == nullptr || Pal_strlen(location) >= Rscctrl_PathSize) return 0;
  Pal_strcpy(reader->path, location);
  Pal_Mem_free(reader->text);
  reader->text = nullptr;
  Url *url = nullptr;
  if (CtrlRunTimeContext_resolveResourceModel(reader->context, location, &url) != 0) return 0;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, reader->context);
  Url_destroy(url);
  if (err != 0 || file == nullptr) {
    File_close(file);
    return 0;
  }
  size_t size = 0;
  char *text = nullptr;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    if ((err = File_read(file, 4096, &data, &length)) != 0 || length == 0) break;
    // A resource file larger than the cap is refused whole.
    if (size + length > Rscctrl_MaxBuffer) {
      File_readDone(file, 0);
      err = 1;
      break;
    }
    char *grown = (char *)Pal_Mem_realloc(text, size + length + 1);
    if (grown == nullptr) {
      File_readDone(file, 0);
      err = 1;
      break;
    }
    text = grown;
    for (size_t i = 0; i < length; i++) text[size + i] = (char)data[i];
    size += length;
    File_readDone(file, length);
  }
  File_close(file);
  if (err != 0 || text == nullptr) {
    Pal_Mem_free(text);
    return 0;
  }
  text[size] = '\0';
  reader->text = text;
  return 1;
}

int Rscctrl_loadDefinition(Rscctrl *reader, int32_t id, char **out, int) {
  if (out != nullptr) *out = nullptr;
  if (reader == nullptr || out == nullptr || reader->text == nullptr) return 0;
  reader->definitionOnly = 1;
  int ok = load(reader, id);
  reader->definitionOnly = 0;
  const char *start = reader->definitionStart, *end = reader->definitionEnd;
  if (!ok || start == nullptr) return 0;
  if (end == nullptr || end == start) end = start + Pal_strlen(start);
  if (end <= start) return 0;
  char *text = (char *)Pal_Mem_malloc((size_t)(end - start) + 1);
  if (text == nullptr) return 0;
  for (const char *p = start; p < end; p++) text[p - start] = *p;
  text[end - start] = '\0';
  *out = text;
  return 1;
}

int Rscctrl_loadControl(Rscctrl *reader, int32_t id, IUnknownBaseClass **out, int) {
  if (out != nullptr) *out = nullptr;
  if (reader == nullptr || out == nullptr || reader->text == nullptr) return 0;
  reader->definitionOnly = 0;
  if (!load(reader, id)) {
    clearStack(reader);
    return 0;
  }
  while (reader->stackCount > 1)
    if (!pop(reader)) {
      clearStack(reader);
      return 0;
    }
  if (reader->stackCount == 0) return 0;
  IUnknownBaseClass *root = reader->stack[0];
  int32_t kind = reader->stackKinds[0];
  reader->stack[0] = nullptr;
  reader->stackCount = 0;
  if (reader->designGiven && reader->designWidth > 0 && reader->designHeight > 0 &&
      reader->inputWidth > 0 && reader->inputHeight > 0 &&
      (reader->designWidth != reader->inputWidth || reader->designHeight != reader->inputHeight)) {
    int64_t sx = reader->inputWidth * 0x10000LL / reader->designWidth;
    int64_t sy = reader->inputHeight * 0x10000LL / reader->designHeight;
    if (sx > 0x7FFFFFFF) sx = 0x7FFFFFFF;
    if (sy > 0x7FFFFFFF) sy = 0x7FFFFFFF;
    if (failed(IControl_callPair(root, IControlBase_Slot_setProperty, 4, (int32_t)sx)) ||
        failed(IControl_callPair(root, IControlBase_Slot_setProperty, 5, (int32_t)sy))) {
      *out = root;
      return 0;
    }
  }
  update(root, kind);
  *out = root;
  return 1;
}

/* ---- the steps, one by one ----------------------------------------------------------------- */

Rscctrl *Rscctrl_create(IUnknownBaseClass *controlManager, Kelda_Context *ctx,
                        CtrlRunTimeContext *runTimeContext, const char *text) {
  Rscctrl *r = (Rscctrl *)Pal_Mem_malloc(sizeof *r);
  if (r == nullptr) return nullptr;
  if (!Rscctrl_initialise(r, controlManager, ctx, runTimeContext, nullptr, nullptr, text)) {
    Pal_Mem_free(r);
    return nullptr;
  }
  return r;
}

int Rscctrl_process(Pdi *pdi, void *reader, int depth, const char *entityName) {
  return process(pdi, reader, depth, entityName);
}

int Rscctrl_controlCreate(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? create(reader, definition) : 0;
}

int Rscctrl_controlAdjust(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  adjust(reader, definition);
  return 1;
}

int Rscctrl_controlPush(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? push(reader, definition) : 0;
}

int Rscctrl_controlPop(Rscctrl *reader) { return reader != nullptr ? pop(reader) : 0; }

int Rscctrl_controlUpdate(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  update(definition->control, definition->kind);
  return 1;
}

int Rscctrl_controlCheck(Rscctrl *, Rscctrl_Definition *definition, int32_t mask,
                         IUnknownBaseClass **control) {
  if (control != nullptr) *control = definition != nullptr ? definition->control : nullptr;
  if (definition == nullptr || definition->control == nullptr) return 0;
  return mask == 0 || (definition->kind & mask) != 0;
}

int Rscctrl_controlDestroy(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  release(definition->control);
  definition->control = nullptr;
  return 1;
}

int Rscctrl_scanDecode(Rscctrl *, Rscctrl_Definition *definition, const char *format, const char *text,
                       uint32_t code, ...) {
  if (definition == nullptr || format == nullptr || text == nullptr) return 0;
  uint32_t group = code >> 28;
  if (group < 4) definition->given[group] |= code & 0x0FFFFFFF;
  va_list outs;
  va_start(outs, code);
  int ok = 0;
  if (Pal_strcmp(format, "%79s") == 0) {
    char *out = va_arg(outs, char *);
    if (out != nullptr) word(text, out);
    ok = out != nullptr;
  } else if (Pal_strcmp(format, "0x") == 0) {
    int32_t *out = va_arg(outs, int32_t *);
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    if (out != nullptr && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      uint32_t v = 0;
      int digits = 0;
      for (p += 2; digits < 8; p++, digits++) {
        int d = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
        if (d < 0) break;
        v = v << 4 | (uint32_t)d;
      }
      if (digits > 0) {
        *out = (int32_t)v;
        ok = 1;
      }
    }
  } else {
    // "%d", "%d,%d", "%d,%d,%d,%d": one output per number.
    int count = 1;
    for (const char *f = format; *f != '\0'; f++) count += *f == ',';
    int32_t *o[4] = {};
    for (int i = 0; i < count && i < 4; i++) o[i] = va_arg(outs, int32_t *);
    int32_t v[4] = {};
    for (int i = 0; i < count && i < 4; i++)
      if (o[i] != nullptr) v[i] = *o[i];
    if (count <= 4 && numbers(text, count, &v[0], &v[1], &v[2], &v[3])) {
      for (int i = 0; i < count; i++)
        if (o[i] != nullptr) *o[i] = v[i];
      ok = 1;
    }
  }
  va_end(outs);
  return ok;
}
