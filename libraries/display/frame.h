// Window frames: eight small pictures for the corners and edges of a window
// border (and of its shadow), loaded together from one folder.
#pragma once

#include "libraries/images/semblance.h"

struct Kelda_Context;

// Indices of the eight pictures.
enum {
  UnidispFrame_TopLeft = 0,
  UnidispFrame_TopRight = 1,
  UnidispFrame_BottomLeft = 2,
  UnidispFrame_BottomRight = 3,
  UnidispFrame_Top = 4,
  UnidispFrame_Bottom = 5,
  UnidispFrame_Left = 6,
  UnidispFrame_Right = 7,
  UnidispFrame_PartCount = 8
};

typedef struct UnidispFrame {
  Semblance *parts[UnidispFrame_PartCount];
} UnidispFrame;

// Loads "corn-tl.png", "corn-tr.png", "corn-bl.png", "corn-br.png",
// "bar-t.png", "bar-b.png", "bar-l.png" and "bar-r.png" from folder (no
// trailing separator) through loader. On any failure nothing is handed out
// and the loader's (or 1 for memory) error is returned.
int UnidispFrame_loadFromFolder(Kelda_Context *engine, const uint16_t *folder, Semblance_Loader loader,
                                UnidispFrame **frame);
// The picture at index 0-7, or null (null frame, index out of range).
Semblance *UnidispFrame_getPart(const UnidispFrame *frame, int index);
// Destroys the pictures and the frame; null allowed.
void UnidispFrame_destroy(UnidispFrame *frame);
