// Resource files: each input is read as a PDI resource file (its
// definitions and its control tree, built through a stand-in control
// manager whose controls take every call) and as a string table. Nothing
// may read outside the input, hang, or leave engine memory behind.
// Seeds: scripts/ui_resources_fuzz_seeds.py OUT (every record and section
// of the resource vocabulary, the gallery's resource file and string
// tables).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "fuzz/fuzz_tempdir.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/control_calls.h"
#include "ui/component/resource.h"
#include "ui/component/rscctrl.h"

namespace {

// Writes each input to one file under gDir and loads that file twice, first through Rscctrl and
// then through the string manager of a Resource. The manager that Rscctrl gets hands out controls
// made by makeElement, which raises live, while release lowers it again. Both live and the
// engine's allocated bytes must be back at their starting values after the readers are finalised,
// or the run aborts. LLVMFuzzerInitialize has to fill gDir and the manager's table before the
// first input.
std::string gDir;

// Controls: every slot answers success; counted references.
struct Control {
  // Must stay the first member: makeElement hands out its address as the control, and release
  // passes that same address to free.
  IUnknownBaseClass base;
  // Starts zeroed by calloc, so a slot that fill leaves out is a null pointer and calling it
  // crashes.
  void *table[IControlBase_SlotCount];
};
// Controls come from calloc, not from Pal_Mem, so the byte count at the end of a run cannot see
// them; this counter finds lost references instead.
int live = 0;

int addRef(IUnknownBaseClass *o) { return ++o->refCount; }
int release(IUnknownBaseClass *o) {
  // The new count is kept in a local because o may be freed before the return.
  int n = --o->refCount;
  if (n == 0) {
    live--;
    free(o);
  }
  return n;
}
// Each slot the reader calls, with its own type.
IErrorClass *plain(IUnknownBaseClass *) { return nullptr; }
IErrorClass *oneInt(IUnknownBaseClass *, int32_t) { return nullptr; }
IErrorClass *twoInts(IUnknownBaseClass *, int32_t, int32_t) { return nullptr; }
IErrorClass *object(IUnknownBaseClass *, IUnknownBaseClass *) { return nullptr; }
IErrorClass *text(IUnknownBaseClass *, const char *) { return nullptr; }

IErrorClass *threeInts(IUnknownBaseClass *, int32_t, int32_t, int32_t) { return nullptr; }
IErrorClass *fourInts(IUnknownBaseClass *, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
IErrorClass *background(IUnknownBaseClass *, int32_t, const char *, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return nullptr;
}
// Gives a fixed 64 by 48 whatever the bitmap, so both outputs are set on each call.
IErrorClass *getPair(IUnknownBaseClass *, int32_t *a, int32_t *b) {
  *a = 64;
  *b = 48;
  return nullptr;
}
IUnknownBaseClass *makeElement(InterfaceID id);
// Each call makes a new element holding one reference, which the caller owns; a getter result that
// is not released leaves live above zero.
IUnknownBaseClass *makeBitmap(IUnknownBaseClass *) { return makeElement(0x1070001); }
IUnknownBaseClass *makeFont(IUnknownBaseClass *) { return makeElement(0x1070003); }
IUnknownBaseClass *makeTextParams(IUnknownBaseClass *) { return makeElement(0x1070005); }
// Reports success even if the allocation failed, in which case *out is null.
IErrorClass *getObject(IUnknownBaseClass *, IUnknownBaseClass **out) {
  *out = makeElement(0x1070000);
  return nullptr;
}

struct Slot {
  int slot;
  void *fn;
};

// The slots of each class, with the type the reader calls them with (the
// numbers repeat between classes with other types).
void fill(Control *c, InterfaceID id) {
  // Writes without a bounds check, so a slot number must be below IControlBase_SlotCount; the
  // largest literal used below is 131. A later put for the same slot replaces the earlier one.
  auto put = [c](std::initializer_list<Slot> slots) {
    for (const Slot &s : slots) c->table[s.slot] = s.fn;
  };
  void *one = (void *)oneInt, *two = (void *)twoInts, *four = (void *)fourInts, *obj = (void *)object;
  // The element classes return early because their numbering clashes with that of the controls:
  // slot 8 makes a bitmap here but takes one integer for 0x1070003.
  if (id == 0x1070000) { // background element
    put({{5, two}, {8, (void *)makeBitmap}, {16, one}, {18, one}, {20, one}, {22, four}});
    return;
  }
  if (id == 0x1070001) { // bitmap element
    put({{11, (void *)getPair}});
    return;
  }
  if (id == 0x1070003 || id == 0x1070005) { // font and text parameters
    put({{4, id == 0x1070003 ? (void *)text : one}, {6, one}, {8, one}, {10, one}});
    return;
  }
  // Any other id, known or not, gets these common slots first, and the tests below add to them by
  // class.
  put({{IControlBase_Slot_setProperty, two}, {IControlBase_Slot_setPosition, two},
       {IControlBase_Slot_setDimensions, two}, {IControlBase_Slot_setScale, two},
       {IControlBase_Slot_setOrigin, two}, {IControlBase_Slot_setVisible, one},
       {IControlBase_Slot_setEnabled, one}, {IControlBase_Slot_setAlpha, one},
       {IControlBase_Slot_setRotation, one}, {IControlBase_Slot_setBorder, obj},
       {IControlBase_Slot_setBackground, obj}, {IControlBase_Slot_getBackground, (void *)getObject},
       {IControlBase_Slot_setAcceleratorKey, one}, {IControlBase_Slot_setFocusIndex, one},
       {IControlBase_Slot_addConstraint, two}, {IControlBase_Slot_addPercentageConstraint, two},
       {IControlBase_Slot_removeConstraints, one}, {IControlBase_Slot_updateBackground, (void *)background},
       {IControlBase_Slot_updateBorder, four}, {IControlBase_Slot_setInteractionStyle, one},
       {IControlBase_Slot_setDragSupport, one}, {IControlBase_Slot_setText, (void *)text}});
  bool texts = id == 0x1060001 || id == 0x1060005 || id == 0x1060009 || id == 0x1060012 || id == 0x1060018;
  if (texts)
    put({{IControlText_Slot_setTextParams, obj}, {IControlText_Slot_getTextParams, (void *)makeTextParams},
         {IControlText_Slot_setFont, obj}, {IControlText_Slot_getFont, (void *)makeFont}});
  if (id == 0x1060009) put({{IControlLabel_Slot_setAutoSize, one}});
  if (id == 0x1060005 || id == 0x1060012)
    put({{IControlCheckBox_Slot_setCheckAlignment, one}, {IControlCheckBox_Slot_setState, one}});
  if (id == 0x1060018)
    put({{81, one}, {83, one}, {86, four}, {88, one}, {90, one}, {92, one}, {94, one}});
  // Slot 81 takes three integers for this id but one for 0x1060018, so the two lists cannot be
  // merged.
  if (id == 0x1060007) put({{75, one}, {77, one}, {81, (void *)threeInts}});
  // Containers keep no children here: adding is accepted and forgotten.
  bool container = id == 0x106000F || id == 0x1060010 || id == 0x1060011 || id == 0x1060017 || id == 0x1060019;
  if (container)
    put({{IControlPanel_Slot_addControl, obj}, {IControlPanel_Slot_update, (void *)plain},
         {IControlPanel_Slot_setCaching, one}, {IControlPanel_Slot_setFocusMode, one}});
  if (id == 0x106000F)
    put({{107, one}, {111, two}, {113, one}, {115, one}, {117, one}, {119, two}, {125, two}, {131, four}});
  if (id == 0x1060010) put({{108, one}, {113, two}, {115, two}});
  if (id == 0x1060017) put({{104, one}, {106, one}, {108, one}, {110, one}, {115, two}, {120, one}});
}

// Returns an element with one reference owned by the caller, or null with live unchanged when
// memory runs out.
IUnknownBaseClass *makeElement(InterfaceID id) {
  Control *c = (Control *)calloc(1, sizeof *c);
  if (c == nullptr) return nullptr;
  live++;
  // The front of the table doubles as the IUnknown_Methods structure, so the three methods set
  // here occupy its first entries.
  IUnknown_Methods *m = (IUnknown_Methods *)c->table;
  m->queryInterface = nullptr;
  m->addRef = addRef;
  m->release = release;
  fill(c, id);
  c->base.methodTable = m;
  c->base.methodCount = IControlBase_SlotCount;
  c->base.refCount = 1;
  c->base.interfaceId = id;
  return &c->base;
}

// Ignores the parent and the other arguments and builds an element for whatever id the input
// names.
IUnknownBaseClass *create(IUnknownBaseClass *, CtrlRunTimeContext *, InterfaceID id, int32_t,
                          const char *, int32_t, int32_t) {
  return makeElement(id);
}

IUnknownBaseClass *createElement(IUnknownBaseClass *, InterfaceID id, void *) { return makeElement(id); }

struct Manager {
  IUnknownBaseClass base;
  void *table[16];
} manager;

// Only number 1 has a text; the others give null and a nonzero result, so both outcomes of a
// lookup occur.
int lookup(void *, int32_t number, const char **text) {
  *text = number == 1 ? "one" : nullptr;
  return number == 1 ? 0 : 19;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  gDir = FuzzTempDir_make("fuzz_ui_resources_");
  if (gDir.empty()) return 1;
  setenv("KELDA_DIRECTORY", gDir.c_str(), 1);
  manager.base.methodTable = (IUnknown_Methods *)manager.table;
  manager.base.methodCount = 16;
  manager.base.refCount = 1;
  manager.table[IControlMgr_Slot_createControl] = (void *)create;
  manager.table[IControlMgr_Slot_createElement] = (void *)createElement;
  return Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  char path[96];
  // The folder name may have at most 88 characters: 7 for the file name and one for the terminator
  // fill the 96.
  snprintf(path, sizeof path, "%s/in.src", gDir.c_str());
  FILE *f = fopen(path, "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  Kelda_Context *ctx = KeldaTest_context();
  size_t before = Pal_Mem_Test_allocatedBytes();

  Rscctrl reader;
  if (Rscctrl_initialise(&reader, &manager.base, ctx, nullptr, lookup, nullptr, nullptr) &&
      Rscctrl_buffer(&reader, "file:///in.src")) {
    for (int32_t id : {0, 1, 2}) {
      char *text = nullptr;
      if (Rscctrl_loadDefinition(&reader, id, &text, 0)) Pal_Mem_free(text);
      IUnknownBaseClass *root = nullptr;
      // A root handed out by a failed load still carries a reference, so it is released too.
      if (Rscctrl_loadControl(&reader, id, &root, 0) || root != nullptr) release(root);
    }
  }
  // Runs even when initialising or buffering failed, and must precede the check of live.
  Rscctrl_finalise(&reader);
  if (live != 0) abort();

  Resource *r = Resource_create(ctx);
  if (r != nullptr) {
    if (Resource_StringManager_initialise(r, 0, "file:///in.src") == 0) {
      const char *text = nullptr;
      // The text is not freed here, unlike the definition text above.
      for (int32_t n : {0, 1, 2, 65535}) Resource_StringManager_getString(r, 0, n, &text);
    }
    Resource_StringManager_initialise(r, -1, "file:///in.src");
    // Finalising leaves the structure itself allocated, hence the separate free.
    Resource_finalise(r);
    Pal_Mem_free(r);
  }
  // Tests for equality, so a drop in the byte count aborts as well as growth.
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
