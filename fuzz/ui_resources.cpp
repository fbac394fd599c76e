// Resource files: each input is read as a PDI resource file (its
// definitions and its control tree, built through a stand-in control
// manager whose controls take every call) and as a string table. Nothing
// may read outside the input, hang, or leave engine memory behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/start/file_registrars.h"
#include "ui/interfaces/control_calls.h"
#include "ui/model/resource.h"
#include "ui/model/rscctrl.h"
#include "fuzz/fuzz_tempdir.h"

namespace {

std::string gDir;

// Controls: every slot answers success; counted references.
struct Control {
  IUnknownBaseClass base;
  void *table[IControlBase_SlotCount];
};
int live = 0;

int addRef(IUnknownBaseClass *o) { return ++o->refCount; }
int release(IUnknownBaseClass *o) {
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

IUnknownBaseClass *create(IUnknownBaseClass *, CtrlRunTimeContext *, InterfaceID id, int32_t,
                          const char *, int32_t, int32_t) {
  Control *c = (Control *)calloc(1, sizeof *c);
  if (c == nullptr) return nullptr;
  live++;
  IUnknown_Methods *m = (IUnknown_Methods *)c->table;
  m->queryInterface = nullptr;
  m->addRef = addRef;
  m->release = release;
  const int pairs[] = {IControlBase_Slot_setProperty, IControlBase_Slot_setPosition,
                       IControlBase_Slot_setDimensions, IControlBase_Slot_setScale, IControlBase_Slot_setOrigin};
  const int ints[] = {IControlBase_Slot_setVisible, IControlBase_Slot_setEnabled, IControlBase_Slot_setAlpha,
                      IControlLabel_Slot_setAutoSize};
  for (int slot : pairs)
    c->table[slot] = (void *)twoInts;
  for (int slot : ints)
    c->table[slot] = (void *)oneInt;
  c->table[IControlBase_Slot_setBorder] = (void *)object;
  c->table[IControlBase_Slot_setBackground] = (void *)object;
  c->table[IControlBase_Slot_setText] = (void *)text;
  c->table[IControlPanel_Slot_update] = (void *)plain;
  // Containers keep no children here: adding is accepted and forgotten.
  bool container = id == 0x106000F || id == 0x1060010 || id == 0x1060011 || id == 0x1060017 || id == 0x1060019;
  if (container) c->table[IControlPanel_Slot_addControl] = (void *)object;
  c->base.methodTable = m;
  c->base.methodCount = IControlBase_SlotCount;
  c->base.refCount = 1;
  c->base.interfaceId = id;
  return &c->base;
}

struct Manager {
  IUnknownBaseClass base;
  void *table[16];
} manager;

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
  return Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  char path[96];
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
      if (Rscctrl_loadControl(&reader, id, &root, 0) || root != nullptr) release(root);
    }
  }
  Rscctrl_finalise(&reader);
  if (live != 0) abort();

  Resource *r = Resource_create(ctx);
  if (r != nullptr) {
    if (Resource_StringManager_initialise(r, 0, "file:///in.src") == 0) {
      const char *text = nullptr;
      for (int32_t n : {0, 1, 2, 65535}) Resource_StringManager_getString(r, 0, n, &text);
    }
    Resource_StringManager_initialise(r, -1, "file:///in.src");
    Resource_finalise(r);
    Pal_Mem_free(r);
  }
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
