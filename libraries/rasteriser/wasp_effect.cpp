// Effect lists, their set-up into the screen's work buffer and the band run.
#include "libraries/rasteriser/wasp_effect.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/colour_filter.h"

// Builds, copies and frees linked lists of effects, and turns them into stage records that are run
// over a drawing band by band. Wasp_Effect_setup must come first: it writes the fill records and
// then the alpha records to the front of one work buffer, and works out how many rows of output
// fit behind them. Wasp_Effect_runBand relies on that order and feeds each stage's output to the
// next. The buffer may move while it grows, so the stages structure holds its current address and
// size.
static Wasp_Effect *createNode(const Wasp_EffectDescriptor *descriptor, void *data,
                               Wasp_Effect *next) {
  Wasp_Effect *e = (Wasp_Effect *)Pal_Mem_malloc(sizeof *e);
  if (e == nullptr) return nullptr;
  e->descriptor = descriptor;
  e->data = data;
  e->next = next;
  return e;
}

Wasp_Effect *Wasp_Effect_createFill(const Wasp_EffectDescriptor *descriptor, void *data,
                                    Wasp_Effect *next) {
  return createNode(descriptor, data, next);
}

Wasp_Effect *Wasp_Effect_createAlpha(const Wasp_EffectDescriptor *descriptor, void *data,
                                     Wasp_Effect *next) {
  return createNode(descriptor, data, next);
}

static void destroyList(Wasp_Effect *list, int freeData) {
  while (list != nullptr) {
    // The link is read before the node that holds it is freed.
    Wasp_Effect *next = list->next;
    if (freeData) Pal_Mem_free(list->data);
    Pal_Mem_free(list);
    list = next;
  }
}

void Wasp_Effect_destroyFill(Wasp_Effect *list, int freeData) { destroyList(list, freeData); }
void Wasp_Effect_destroyAlpha(Wasp_Effect *list, int freeData) { destroyList(list, freeData); }

// Copies a list; nodes of `kept` get a copy of their dataBytes of data.
static Wasp_Effect *copyList(const Wasp_Effect *list, const Wasp_EffectDescriptor *kept,
                             size_t dataBytes) {
  // tail points at the link to fill next, first head itself and then the next field of the newest
  // node, so the copy keeps the order without a special case for the first node.
  Wasp_Effect *head = nullptr, **tail = &head;
  for (const Wasp_Effect *e = list; e != nullptr; e = e->next) {
    void *data = nullptr;
    if (e->descriptor == kept && e->data != nullptr) {
      data = Pal_Mem_malloc(dataBytes);
      if (data == nullptr) {
        // The partial copy owns all the data it carries, so it is freed together with the nodes.
        destroyList(head, 1);
        return nullptr;
      }
      memcpy(data, e->data, dataBytes);
    }
    Wasp_Effect *n = createNode(e->descriptor, data, nullptr);
    if (n == nullptr) {
      // This data is not linked into the copy yet, so destroyList would not reach it.
      Pal_Mem_free(data);
      destroyList(head, 1);
      return nullptr;
    }
    *tail = n;
    tail = &n->next;
  }
  // An empty source list also ends here with null, the same value a failed copy returns.
  return head;
}

Wasp_Effect *Wasp_Effect_copyFill(const Wasp_Effect *list) {
  // The data of a gamma node has to be at least 256 bytes long, since that many are copied.
  return copyList(list, Wasp_Effect_Gamma, 256);
}

Wasp_Effect *Wasp_Effect_copyAlpha(const Wasp_Effect *list) {
  return copyList(list, Wasp_Effect_AlphaTint, 4);
}

// Divides by about 255 without a division: 255 × 255 gives 255 and 128 × 255 gives 128.
uint32_t Wasp_Effect_scaleOpacity(uint32_t a, uint32_t b) { return (a * b * 129) >> 15; }

// Grows work buffer 1 to at least need bytes; 1 when it cannot.
static int reserve(Wasp_Screen *screen, Wasp_EffectBuffer *stages, size_t need) {
  // The buffer never shrinks here, and stages stays untouched when growing fails.
  if (need <= stages->size) return 0;
  void *buffer;
  size_t size;
  Wasp_Screen_resizeBuffer(screen, 1, need, &buffer, &size);
  if (buffer == nullptr) return Error_OutOfMemory;
  stages->buffer = (uint8_t *)buffer;
  stages->size = size;
  return 0;
}

// Each stage is prepared for what the stage before it delivers: isBitmap and format start as the
// source's description and end as that of the last output.
static int prepareList(Wasp_Screen *screen, const Wasp_Effect *list, int *isBitmap, int *format,
                       const Wasp_FigurePrepared *prepared, Wasp_EffectBuffer *stages,
                       size_t *rowBytes, size_t *fixedBytes, int *count) {
  int notFirst = 0;
  for (const Wasp_Effect *e = list; e != nullptr; e = e->next) {
    if (e->descriptor == nullptr) continue;
    int err = reserve(screen, stages, stages->used + sizeof(Wasp_EffectStage));
    if (err != 0) return err;
    // Taken only after reserve, which may have moved the buffer. Offsets from its start stay
    // valid, pointers to earlier records do not.
    Wasp_EffectStage *stage = (Wasp_EffectStage *)(stages->buffer + stages->used);
    memset(stage, 0, sizeof *stage);
    err = e->descriptor->prepare(*isBitmap, *format, prepared->width, prepared->height, notFirst,
                                 e->data, stage);
    if (err != 0) return err;
    // An in-place stage reuses the previous output and needs no room. Other outputs cost either
    // size bytes for each row of the band or size bytes once.
    if (!stage->inPlace) {
      if (stage->rows) *rowBytes += stage->size;
      else *fixedBytes += stage->size;
    }
    stages->used += sizeof(Wasp_EffectStage);
    (*count)++;
    *isBitmap = stage->rows;
    *format = stage->format;
    notFirst = 1;
  }
  return 0;
}

int Wasp_Effect_setup(Wasp_Screen *screen, const Wasp_Effect *fill, int *colourIsBitmap,
                      int *colourFormat, const Wasp_Effect *alpha, int *alphaIsMask,
                      int *alphaFormat, const Wasp_FigurePrepared *prepared,
                      Wasp_EffectBuffer *stages, int32_t *bandRows, int *fillStages,
                      int *alphaStages) {
  stages->used = 0;
  *fillStages = 0;
  *alphaStages = 0;
  size_t rowBytes = 0, fixedBytes = 0;
  int err = prepareList(screen, fill, colourIsBitmap, colourFormat, prepared, stages, &rowBytes,
                        &fixedBytes, fillStages);
  if (err == 0)
    err = prepareList(screen, alpha, alphaIsMask, alphaFormat, prepared, stages, &rowBytes,
                      &fixedBytes, alphaStages);
  if (err != 0) return err;
  // At least one row of every stage output, so a band always makes progress.
  err = reserve(screen, stages, stages->used + rowBytes + fixedBytes);
  if (err != 0) return err;
  // Room for rows after the records and the single values. With 10000 bytes left and 400 bytes per
  // row a band has 25 rows, or the figure's height if that is smaller.
  size_t room = stages->size - stages->used - fixedBytes;
  int32_t h = prepared->height;
  *bandRows = rowBytes == 0 || room / rowBytes >= (size_t)h ? h : (int32_t)(room / rowBytes);
  return 0;
}

static void runStages(const Wasp_EffectStage *stage, int count, uint8_t **out, size_t *last,
                      int32_t x, int32_t y, int32_t width, int32_t rows, const void **input,
                      ptrdiff_t *inputStride) {
  for (int i = 0; i < count; i++, stage++) {
    // Steps past the previous output, which is this stage's input. For 10 rows with strides of 200
    // and 100, the outputs start at 0 and 2000.
    if (!stage->inPlace) *out += *last;
    // A stride of 0 makes every row read the same single value.
    ptrdiff_t outStride = stage->rows ? (ptrdiff_t)stage->size : 0;
    if (!stage->inPlace)
      *last = stage->rows ? (size_t)rows * stage->size : stage->size;
    if (stage->inPlace)
      stage->inPlaceFn(*out, outStride, stage->stageData, x, y, width, rows);
    else
      stage->thruFn(*input, *inputStride, stage->stageData, x, y, width, rows, *out, outStride);
    *input = *out;
    *inputStride = outStride;
  }
}

void Wasp_Effect_runBand(const Wasp_EffectBuffer *stages, int fillStages, int alphaStages,
                         int32_t x, int32_t y, int32_t width, int32_t rows,
                         const void **colour, ptrdiff_t *colourStride, const void **alpha,
                         ptrdiff_t *alphaStride) {
  uint8_t *out = stages->buffer + stages->used;
  // out and last carry over from the fill run to the alpha run, so the first alpha output lands
  // behind the final colour output instead of over it.
  size_t last = 0;
  const Wasp_EffectStage *records = (const Wasp_EffectStage *)stages->buffer;
  runStages(records, fillStages, &out, &last, x, y, width, rows, colour, colourStride);
  runStages(records + fillStages, alphaStages, &out, &last, x, y, width, rows, alpha,
            alphaStride);
}
