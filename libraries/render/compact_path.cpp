#include "libraries/render/compact_path.h"

int CompactPath_cmp(const int32_t *a, const int32_t *b, int count) {
  for (int i = 0; i < count; i++)
    if (a[i] != b[i]) return 1;
  return 0;
}

int CompactPath_setBBoxes(Kelda_Context *ctx, const int32_t *words, int count, int32_t box[4]) {
  (void)ctx;
  (void)words;
  (void)count;
  box[0] = box[1] = box[2] = box[3] = 0;
  return 0;
}
