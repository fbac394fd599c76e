// The layout of the UI gallery's "effects" screen, shared by the screen and
// its whole-system test: four boxes of one pattern over grey, each under the
// animation effects layer of its display client.
#pragma once

#include <stdint.h>

struct BoundingBox;
struct Kelda_Context;
struct Wasp_Screen;

// Whether the effects screens draw through the GPU layer: on a host that
// offers GL ("Quarel_gpuRendering" set) the layer is started for them when
// nobody has started it. GalleryEffects_stopGpu stops a layer started so.
bool GalleryEffects_useGpu(Kelda_Context *ctx);
void GalleryEffects_stopGpu();
// Shows one frame of an effects screen whose display tree hangs from root:
// on the GPU the whole screen is drawn into the host's window and the
// layer's draw count is traced as "Gallery: <name> gpu <count>"; in
// software the tree's 5-6-5 pixels are handed to the host.
struct UnidispClient;
struct FileViewer_Runtime;
void GalleryEffects_present(UnidispClient *root, bool gpu, FileViewer_Runtime *rt, const uint16_t *pixels, int width,
                            int height, const char *name);
// Paints the y-down box r, clipped to clip (when given) and the screen, in
// 0xRRGGBB at opacity (0-255) as one GPU model, inside a GPU frame.
void GalleryEffects_gpuRect(Wasp_Screen *screen, BoundingBox r, const BoundingBox *clip, uint32_t rgb, int opacity);

enum { GalleryEffects_BoxW = 160, GalleryEffects_BoxH = 100 };
const uint32_t GalleryEffects_Background = 0x808080; // 0xRRGGBB

// The box's colour at (x, y) of the box (y down): a white band over the top
// fifth, red on the left half and blue on the right below it.
inline uint32_t GalleryEffects_boxColour(int x, int y) {
  if (y < GalleryEffects_BoxH / 5) return 0xF0F0F0;
  return x < GalleryEffects_BoxW / 2 ? 0xE03030 : 0x3050E0;
}

enum GalleryEffects_CellKind {
  GalleryEffects_Turned = 0, // rotated 30 degrees and scaled to 125 %
  GalleryEffects_Faded = 1,  // rotated -20 degrees, scaled to 80 %, alpha 128
  GalleryEffects_Page = 2,   // a page turn at progress 0x8000
  GalleryEffects_Flux = 3,   // a slide transition at progress 0x8000
  GalleryEffects_Cells = 4
};

struct GalleryEffects_Cell {
  int x, y;           // the box's top-left corner (and origin) on the screen
  int32_t rotation;   // 16.16 degrees, +x towards +y in the box's y-up frame
  int32_t scale;      // 16.16
  int alpha;          // 0-255
};

// Landscape: the cells in a row; portrait: in a column.
inline void GalleryEffects_layout(int width, int height, GalleryEffects_Cell cells[GalleryEffects_Cells]) {
  bool row = width >= height;
  for (int i = 0; i < GalleryEffects_Cells; i++) {
    int slot = row ? width / GalleryEffects_Cells : height / GalleryEffects_Cells;
    cells[i].x = row ? slot * i + (slot - GalleryEffects_BoxW) / 2 : width / 2 - GalleryEffects_BoxW / 2;
    cells[i].y = row ? height / 2 - GalleryEffects_BoxH / 2 : slot * i + (slot - GalleryEffects_BoxH) / 2;
    cells[i].rotation = 0;
    cells[i].scale = 0x10000;
    cells[i].alpha = 255;
  }
  cells[GalleryEffects_Turned].rotation = 30 << 16;
  cells[GalleryEffects_Turned].scale = 0x14000;
  cells[GalleryEffects_Faded].rotation = -(20 << 16);
  cells[GalleryEffects_Faded].scale = 0xCCCD;
  cells[GalleryEffects_Faded].alpha = 128;
}
