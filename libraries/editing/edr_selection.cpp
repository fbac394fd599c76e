#include "libraries/editing/edr_selection.h"

#include "libraries/platform/error.h"

int Edr_Sel_Internal_isCaret(struct Edr *) { return 0; }

int Edr_Sel_restoreHighlight(struct Edr *, int) { return 0; }

namespace {

Edr_Sel_Call recorded[Edr_Sel_RecordSize];
int recordedCount = 0;

} // namespace

int Edr_Sel_select(struct Edr *doc, struct Edr_Object *obj, int32_t start, int32_t, const Point *, int, int mode,
                   int32_t *, int *, const Point *, uint32_t, const Point *) {
  if (recordedCount == Edr_Sel_RecordSize) {
    for (int i = 1; i < Edr_Sel_RecordSize; i++) recorded[i - 1] = recorded[i];
    recordedCount--;
  }
  recorded[recordedCount++] = Edr_Sel_Call{doc, obj, start, mode};
  return 0;
}

int Edr_Sel_takeRecordedCalls(Edr_Sel_Call calls[Edr_Sel_RecordSize]) {
  int n = recordedCount;
  for (int i = 0; i < n; i++) calls[i] = recorded[i];
  recordedCount = 0;
  return n;
}

int Edr_Sel_get(struct Edr *, Edr_Selection **selection) {
  if (selection != nullptr) *selection = nullptr;
  return Error_NotFound;
}

void Edr_Sel_destroy(Edr_Selection *) {}

struct Edr_Object *Edr_Sel_firstObject(struct Edr *, const Edr_Selection *) { return nullptr; }

struct Edr_Object *Edr_Sel_lastObject(struct Edr *, const Edr_Selection *) { return nullptr; }

int Edr_Sel_pasteRequiresPosition(const Edr_Selection *) { return 0; }

int Edr_Sel_getLimits(struct Edr *, int32_t, int32_t, int *startKind, int *endKind, Point *start,
                      Point *end, Point *end2, BoundingBox *box, uint32_t *flags) {
  if (startKind != nullptr) *startKind = 0;
  if (endKind != nullptr) *endKind = 0;
  Point *points[3] = {start, end, end2};
  for (Point *p : points)
    if (p != nullptr) *p = Point{0, 0};
  if (box != nullptr) *box = BoundingBox{0, 0, 0, 0};
  if (flags != nullptr) *flags = 0;
  return 0;
}

int Edr_Sel_getCapabilities(struct Edr *, uint32_t *capabilities) {
  if (capabilities != nullptr) *capabilities = 0;
  return 0;
}

int Edr_Sel_pasteClip(struct Edr *, struct Edr *, int, int32_t, int32_t, int32_t, int *result) {
  if (result != nullptr) *result = 0;
  return Error_NotFound;
}
