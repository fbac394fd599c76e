/*
 * Keeps a context's screens in a numbered list and gives the rest of the engine one way to reach
 * each screen's provider callbacks, pixel memory and size. The list hangs off the core slot and
 * must be initialised before screens are added; finalising it also finalises every screen still
 * listed. Locking, showing and blocking all pass through one control callback, and a screen
 * without that callback ignores them. The last part turns a screen description into a rasteriser
 * screen over the same pixel memory.
 */
#include "libraries/core/screen_db.h"

#include "libraries/core/core_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

typedef struct ScreenNode {
  Kelda_Screen *screen;
  struct ScreenNode *next;
} ScreenNode;

// Numbers follow list order and run from 0 to count - 1, so count is also the next number to hand
// out.
struct ScreenDB {
  int count;
  ScreenNode *head;
};

// The description starts zeroed, so every callback is absent until the caller fills it in.
int Kelda_Screen_initialise(Kelda_Context *binding, Kelda_Screen **screen) {
  if (screen == nullptr) return Error_MissingArgument;
  *screen = (Kelda_Screen *)Pal_Mem_calloc(1, sizeof **screen);
  if (*screen == nullptr) return Error_OutOfMemory;
  (*screen)->binding = binding;
  return 0;
}

// The provider's callback runs first because it still receives the screen. This does not unlink
// the screen, so a listed one must go through Screen_remove beforehand or the list keeps a
// dangling pointer.
void Kelda_Screen_finalise(Kelda_Screen *screen) {
  if (screen == nullptr) return;
  if (screen->finalise != nullptr) screen->finalise(screen, screen->provider);
  Pal_Mem_free(screen);
}

int ScreenDB_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  // A repeated call succeeds at once and does not read the tuning settings again.
  if (Core_slot(ctx)->screens != nullptr) return 0;
  Core_slot(ctx)->screens = (ScreenDB *)Pal_Mem_calloc(1, sizeof *Core_slot(ctx)->screens);
  if (Core_slot(ctx)->screens == nullptr) return Error_OutOfMemory;
  // The text edge tuning settings rebuild the rasteriser's tuning table;
  // without a table (rasteriser not started) the call changes nothing.
  if (ctx->properties != nullptr &&
      Pal_Properties_getInt(ctx, ctx->properties, "FV_textEdgeTuningAdjustEnable", 0) != 0) {
    // Intensity is 16.16 fixed point: the default 0x10000 becomes 1.0 and 0x8000 would become 0.5.
    int intensity =
        Pal_Properties_getInt(ctx, ctx->properties, "FV_textEdgeTuningIntensity", 0x10000);
    int brightness = Pal_Properties_getInt(ctx, ctx->properties, "FV_textEdgeTuningBrightness", 64);
    int contrast = Pal_Properties_getInt(ctx, ctx->properties, "FV_textEdgeTuningContrast", 32);
    Wasp_modifyEdgeTuningLut(ctx, intensity / 65536.0, brightness, contrast);
  }
  return 0;
}

void ScreenDB_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || Core_slot(ctx)->screens == nullptr) return;
  for (ScreenNode *n = Core_slot(ctx)->screens->head, *next; n != nullptr; n = next) {
    // The link is read before the node is freed.
    next = n->next;
    Kelda_Screen_finalise(n->screen);
    Pal_Mem_free(n);
  }
  Pal_Mem_free(Core_slot(ctx)->screens);
  Core_slot(ctx)->screens = nullptr;
}

int Screen_add(Kelda_Context *ctx, Kelda_Screen *screen) {
  if (ctx == nullptr || Core_slot(ctx)->screens == nullptr || screen == nullptr) return Error_BadArgument;
  ScreenNode *node = (ScreenNode *)Pal_Mem_malloc(sizeof *node);
  if (node == nullptr) return Error_OutOfMemory;
  // Allocation comes first, so running out of memory leaves an already listed screen in place.
  // Adding a listed screen again moves it to the end: with A, B, C as 0, 1, 2, adding A gives B 0,
  // C 1, A 2.
  Screen_remove(ctx, screen);
  node->screen = screen;
  node->next = nullptr;
  ScreenNode **tail = &Core_slot(ctx)->screens->head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  screen->number = Core_slot(ctx)->screens->count++;
  return 0;
}

// Only the node is freed; the screen goes back to the caller's care. A screen that is not listed
// changes nothing.
void Screen_remove(Kelda_Context *ctx, Kelda_Screen *screen) {
  if (ctx == nullptr || Core_slot(ctx)->screens == nullptr || screen == nullptr) return;
  for (ScreenNode **link = &Core_slot(ctx)->screens->head; *link != nullptr; link = &(*link)->next) {
    if ((*link)->screen != screen) continue;
    ScreenNode *gone = *link;
    *link = gone->next;
    // Later screens move down to close the gap, so a number held by a caller may afterwards mean
    // another screen.
    for (ScreenNode *n = gone->next; n != nullptr; n = n->next) n->screen->number--;
    Pal_Mem_free(gone);
    Core_slot(ctx)->screens->count--;
    return;
  }
}

// The returned screen still belongs to the list.
Kelda_Screen *Kelda_Screen_get(Kelda_Context *ctx, int number) {
  if (ctx == nullptr || Core_slot(ctx)->screens == nullptr) return nullptr;
  for (ScreenNode *n = Core_slot(ctx)->screens->head; n != nullptr; n = n->next)
    if (n->screen->number == number) return n->screen;
  return nullptr;
}

int Kelda_Screen_getCount(Kelda_Context *ctx) {
  return ctx != nullptr && Core_slot(ctx)->screens != nullptr ? Core_slot(ctx)->screens->count : 0;
}

static int control(Kelda_Screen *screen, int operation, void *argument) {
  if (screen == nullptr || screen->control == nullptr) return 0;
  return screen->control(screen, screen->provider, operation, argument);
}

// With the indirect flag the stored value is the address of a pointer, followed on every call, so
// a provider can change the memory without touching the description.
static void *field(const Kelda_Screen *screen, void *value) {
  if (value == nullptr || !(screen->flags & Kelda_Screen_Flag_Indirect)) return value;
  return *(void **)value;
}

// Returns 0 for success and 1 when there is no pixel memory after locking. The base is read after
// the control call because the provider may supply it then. Without a control callback the result
// is 0 and the base is not examined.
int Kelda_Screen_lock(Kelda_Screen *screen) {
  if (screen == nullptr || screen->control == nullptr) return 0;
  control(screen, Kelda_Screen_Lock, nullptr);
  return Kelda_Screen_getBase(screen) == nullptr ? 1 : 0;
}

void Kelda_Screen_unlock(Kelda_Screen *screen) { control(screen, Kelda_Screen_Unlock, nullptr); }
void Kelda_Screen_blockUpdates(Kelda_Screen *screen) { control(screen, Kelda_Screen_Block, nullptr); }
void Kelda_Screen_unblockUpdates(Kelda_Screen *screen) {
  control(screen, Kelda_Screen_Unblock, nullptr);
}

// A null screen counts as suppressed, which spares the update functions their own null check.
static int updatesSuppressed(const Kelda_Screen *screen) {
  return screen == nullptr || (screen->flags & Kelda_Screen_Flag_NoUpdates) != 0;
}

void Kelda_Screen_update(Kelda_Screen *screen) {
  if (!updatesSuppressed(screen)) control(screen, Kelda_Screen_Show, nullptr);
}

void Kelda_Screen_forceUpdate(Kelda_Screen *screen) {
  if (!updatesSuppressed(screen)) control(screen, Kelda_Screen_ForceShow, nullptr);
}

void Kelda_Screen_updateArea(Kelda_Screen *screen, const int32_t *rectangle) {
  if (updatesSuppressed(screen) || rectangle == nullptr) return;
  // The list and its rectangle live on this stack frame, so a provider must copy what it needs
  // after returning.
  int32_t copy[4] = {rectangle[0], rectangle[1], rectangle[2], rectangle[3]};
  Kelda_Screen_AreaList list = {0, 1, copy, 0};
  control(screen, Kelda_Screen_Show, &list);
}

int Kelda_Screen_ioctl(Kelda_Screen *screen, int request, void *argument) {
  if (screen == nullptr) return Error_MissingArgument;
  if (screen->request == nullptr) return Kelda_Screen_Error_NoRequest;
  return screen->request(screen, screen->provider, request, argument);
}

void *Kelda_Screen_getBase(Kelda_Screen *screen) {
  return screen != nullptr ? field(screen, screen->base) : nullptr;
}

void *Kelda_Screen_getAlphaBase(Kelda_Screen *screen) {
  return screen != nullptr ? field(screen, screen->alphaBase) : nullptr;
}

void *Kelda_Screen_getStereoBase(Kelda_Screen *screen) {
  return screen != nullptr ? field(screen, screen->stereoBase) : nullptr;
}

// Counts quarter turns from 0 to 3; adding the input rotation wraps, so 3 and 2 give 5 & 3 = 1.
static int turns(const Kelda_Screen *screen, int withInput) {
  int r = (int)(screen->flags >> Kelda_Screen_RotationShift) & 3;
  if (withInput) r += (int)(screen->flags >> Kelda_Screen_InputRotationShift) & 3;
  return r & 3;
}

static int dimension(Kelda_Screen *screen, int withInput, int wantWidth) {
  if (screen == nullptr) return 0;
  int odd = turns(screen, withInput) & 1;
  // An odd number of quarter turns swaps the sides: for a 320 by 480 description turned once, the
  // width asked for is 480 and the height 320.
  return (wantWidth != odd) ? screen->width : screen->height;
}

int Kelda_Screen_getNaturalWidth(Kelda_Screen *screen) { return dimension(screen, 0, 1); }
int Kelda_Screen_getNaturalHeight(Kelda_Screen *screen) { return dimension(screen, 0, 0); }
int Kelda_Screen_getInputWidth(Kelda_Screen *screen) { return dimension(screen, 1, 1); }
int Kelda_Screen_getInputHeight(Kelda_Screen *screen) { return dimension(screen, 1, 0); }

int Kelda_Screen_getResolution(Kelda_Screen *screen) {
  return screen != nullptr ? screen->resolution : 0;
}

/* ---- rasteriser screens ------------------------------------------------------------------ */

namespace {

uint32_t waspFlags(const Kelda_Screen *screen) {
  return (screen->flags & Kelda_Screen_Flag_Indirect) ? (uint32_t)Wasp_Screen_Indirect : 0u;
}

} // namespace

Wasp_Screen *Kelda_Screen_createWaspScreen(Kelda_Screen *screen) {
  // A description without pixel memory cannot be drawn on.
  if (screen == nullptr || screen->base == nullptr) return nullptr;
  Wasp_Screen *out = nullptr;
  // The base is passed unresolved, together with the indirect flag, so the rasteriser does the
  // following of the pointer itself.
  int err = Wasp_Screen_createEx(screen->binding, &out, screen->width, screen->height, screen->pixelFormat,
                                 screen->resolution, screen->base, waspFlags(screen));
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err == 0 ? out : nullptr;
}

// Applies the description's present size, format and memory to an existing rasteriser screen. The
// 0 only says that both arguments were given, since nothing is read back from the alteration.
int Kelda_Screen_alterWaspScreen(Kelda_Screen *screen, Wasp_Screen *waspScreen) {
  if (screen == nullptr || waspScreen == nullptr) return Error_MissingArgument;
  Wasp_Screen_alter(screen->binding, waspScreen, screen->width, screen->height, screen->pixelFormat,
                    screen->resolution, screen->base, waspFlags(screen));
  return 0;
}
