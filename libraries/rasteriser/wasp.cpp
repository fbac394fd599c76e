// Start-up, the edge tuning table and the drawing context.
#include "libraries/rasteriser/wasp.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/rasteriser/colour_filter.h"

// Partial coverages 1-254 squeezed into 32-223, slope 1 around the middle.
static const uint8_t edgeTuningTable[256] = {
    0,   32,  33,  33,  34,  35,  36,  36,  37,  38,  39,  39,  40,  41,  42,  42,
    43,  44,  45,  45,  46,  47,  48,  48,  49,  50,  51,  51,  52,  53,  54,  54,
    55,  56,  57,  57,  58,  59,  60,  60,  61,  62,  63,  64,  64,  65,  66,  67,
    67,  68,  69,  70,  70,  71,  72,  73,  73,  74,  75,  76,  76,  77,  78,  79,
    79,  80,  81,  82,  82,  83,  84,  85,  85,  86,  87,  88,  88,  89,  90,  91,
    91,  92,  93,  94,  94,  95,  96,  97,  97,  98,  99,  100, 100, 101, 102, 103,
    103, 104, 105, 106, 106, 107, 108, 109, 109, 110, 111, 112, 112, 113, 114, 115,
    115, 116, 117, 118, 118, 119, 120, 121, 121, 122, 123, 124, 124, 125, 126, 127,
    128, 129, 130, 131, 132, 132, 133, 134, 135, 135, 136, 137, 138, 138, 139, 140,
    141, 141, 142, 143, 144, 144, 145, 146, 147, 147, 148, 149, 150, 150, 151, 152,
    153, 153, 154, 155, 156, 156, 157, 158, 159, 159, 160, 161, 162, 162, 163, 164,
    165, 165, 166, 167, 168, 168, 169, 170, 171, 171, 172, 173, 174, 174, 175, 176,
    177, 177, 178, 179, 180, 180, 181, 182, 183, 183, 184, 185, 186, 186, 187, 188,
    189, 189, 190, 191, 192, 192, 193, 194, 195, 196, 196, 197, 198, 199, 199, 200,
    201, 202, 202, 203, 204, 205, 205, 206, 207, 208, 208, 209, 210, 211, 211, 212,
    213, 214, 214, 215, 216, 217, 217, 218, 219, 220, 220, 221, 222, 223, 223, 255};

// Shared by all contexts and never written: Wasp_initialise gives each context its own copy, so
// tuning one context leaves this table as it was.
const uint8_t *Wasp_getDefaultEdgeTuningTable(void) { return edgeTuningTable; }

int Wasp_initialise(Kelda_Context *ctx) {
  if (Rasteriser_slot(ctx)->edgeTuning != nullptr) return 0; // a second start-up keeps the table and its tuning
  uint8_t *table = (uint8_t *)Pal_Mem_malloc(256);
  if (table == nullptr) {
    // The slot is still null here, and Rendering_initialise runs the same clean-up again after the
    // error, so Wasp_finalise has to cope with an empty slot.
    Wasp_finalise(ctx);
    return Error_OutOfMemory;
  }
  // A private copy, because Wasp_modifyEdgeTuningLut rewrites the context's table in place.
  memcpy(table, edgeTuningTable, 256);
  Rasteriser_slot(ctx)->edgeTuning = table;
  return 0;
}

void Wasp_finalise(Kelda_Context *ctx) {
  Pal_Mem_free(Rasteriser_slot(ctx)->edgeTuning);
  // Clearing the slot lets a later Wasp_initialise install a fresh table, since it returns early
  // for a non-null slot. It also keeps a second shut-down from freeing the same block twice.
  Rasteriser_slot(ctx)->edgeTuning = nullptr;
}

void Wasp_modifyEdgeTuningLut(Kelda_Context *ctx, double intensity, int brightness,
                              int contrast) {
  // Settings passed before start-up are not remembered: Wasp_initialise later installs the
  // built-in values.
  if (Rasteriser_slot(ctx)->edgeTuning != nullptr)
    Wasp_makeGammaTable(intensity, brightness, contrast, Rasteriser_slot(ctx)->edgeTuning);
}

int Rendering_initialise(Kelda_Context *ctx) {
  // Tested before anything looks up the context's slot.
  if (ctx == nullptr) return Error_BadArgument;
  int err = Wasp_initialise(ctx);
  if (err != 0) Rendering_finalise(ctx);
  return err;
}

void Rendering_finalise(Kelda_Context *ctx) {
  if (ctx != nullptr) Wasp_finalise(ctx);
}

Unidisp_WaspContext *Unidisp_WaspContext_create(void) {
  Unidisp_WaspContext *c = (Unidisp_WaspContext *)Pal_Mem_calloc(1, sizeof *c);
  // The pointer refers into the record itself, so a plain struct copy would still clip to the
  // original's clipBox. The zeroed allocation leaves the screen and model list null until they are
  // set.
  if (c != nullptr) c->clip = &c->clipBox;
  return c;
}

// Frees the record alone; the screen and model list it points to stay with their owners.
void Unidisp_WaspContext_destroy(Unidisp_WaspContext *context) { Pal_Mem_free(context); }

// Can be called repeatedly on one context: it replaces the screen, origin and clipBox but leaves
// clip, the redraw flag and the model list alone.
Unidisp_WaspContext *Unidisp_WaspContext_getDc(void *, Unidisp_WaspContext *context,
                                               Wasp_Screen *screen, const Point *point,
                                               const BoundingBox *box, int32_t height) {
  context->screen = screen;
  // The origin is the area's bottom-left corner in display space.
  Wasp_Rotate_displayPointToScreenUp(point->x, point->y + height, &context->originX,
                                     &context->originY, screen);
  // Must come before the intersection, because the bounds of the whole screen are in unrotated
  // y-up pixels.
  Wasp_Rotate_displayBoxToScreenUp(box, &context->clipBox, screen);
  BoundingBox whole = {0, 0, screen->colour.width, screen->colour.height};
  // Trims the clip to the bitmap. On a screen 320 wide, a box running from x = -10 to 330 is cut
  // to 0 to 320.
  BoundingBox_intersect(&context->clipBox, &whole);
  return context;
}

void Unidisp_WaspContext_setSuppressFuzzyRedraw(Unidisp_WaspContext *context, int32_t flag) {
  context->suppressFuzzyRedraw = flag;
}
int32_t Unidisp_WaspContext_getSuppressFuzzyRedraw(const Unidisp_WaspContext *context) {
  return context->suppressFuzzyRedraw;
}
// Stores only the pointer, so the list must stay alive while the context uses it; a list set
// earlier is not freed.
void Wasp_Context_setModelList(Unidisp_WaspContext *context, DblList *list) {
  context->modelList = list;
}
DblList *Wasp_Context_getModelList(const Unidisp_WaspContext *context) {
  return context->modelList;
}
