#include "libraries/editing/edr_selection.h"

namespace {

Edr_Sel_Call recorded[Edr_Sel_RecordSize];
int recordedCount = 0;

} // namespace

int Edr_Sel_Internal_isCaret(struct Edr *) { return 0; }

int Edr_Sel_restoreHighlight(struct Edr *, int) { return 0; }

int Edr_Sel_select(struct Edr *doc, struct Edr_Object *obj, int32_t offset, int mode) {
  if (recordedCount == Edr_Sel_RecordSize) {
    for (int i = 1; i < Edr_Sel_RecordSize; i++) recorded[i - 1] = recorded[i];
    recordedCount--;
  }
  recorded[recordedCount++] = Edr_Sel_Call{doc, obj, offset, mode};
  return 0;
}

int Edr_Sel_takeRecordedCalls(Edr_Sel_Call calls[Edr_Sel_RecordSize]) {
  int n = recordedCount;
  for (int i = 0; i < n; i++) calls[i] = recorded[i];
  recordedCount = 0;
  return n;
}
