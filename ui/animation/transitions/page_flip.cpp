/*
 * Draws a page being turned by its corner, with geometry in 24.8 fixed point and y pointing up.
 * PageFlip_setPos turns a corner position into the fold points P1, Q, P2 and P3 kept in PageFlip,
 * and PageFlip_draw paints the layers from them. A new position therefore shows only when setPos
 * is followed by draw. PageFlip_run animates a whole turn by calling the two for a series of
 * positions.
 */
#include "ui/animation/transitions/page_flip.h"

#include <string.h>

#include "libraries/pixelcores/fx_blit.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/screen.h"

namespace {

FXBuffer *wrap(Wasp_Bitmap *b, Wasp_Bitmap *m) {
  return m != nullptr ? Fx_Util_fxBufFromBitmapAndMask(b, m) : Fx_Util_fxBufFromBitmap(b);
}

int32_t W(const PageFlip *f) { return f->A.x; }
int32_t H(const PageFlip *f) { return f->A.y; }

// Turns a point into whole pixels and flips y, since screen rows count down. The texture
// coordinates equal the screen position, so a picture appears in place, merely cut out by the
// polygon.
FXCore3D_ScreenVertex vertex(const PageFlip *f, Point p) {
  FXCore3D_ScreenVertex v;
  memset(&v, 0, sizeof v);
  v.x = v.u = p.x >> 8;
  v.y = v.v = (H(f) - p.y) >> 8;
  v.z = 0x10000;
  memset(v.colour, 0xFF, 4);
  return v;
}

// A convex polygon as a fan: from a picture in place, or in a colour.
void fill(PageFlip *f, const Point *pts, int n, const FXBuffer *picture, uint32_t colour) {
  BoundingBox all = {0, 0, f->target->width, f->target->height};
  // The triangles share pts[0], so n points give n − 2 of them: 5 points make 3.
  for (int i = 1; i + 1 < n; i++) {
    FXCore3D_ScreenVertex t[3] = {vertex(f, pts[0]), vertex(f, pts[i]), vertex(f, pts[i + 1])};
    if (picture != nullptr)
      FXCore3D_drawTriangleType(f->fx, f->target, t, 0xFFFFFFFF, picture, 66, &all);
    else
      FXCore3D_drawTriangleType(f->fx, f->target, t, colour, nullptr, 2, &all);
  }
}

void whole(PageFlip *f, const FXBuffer *picture) {
  BoundingBox box = {0, 0, picture->width, picture->height};
  FXCore_FXBuffer_bitBlt(f->fx, picture, f->target, &box, 0, 0, 255);
}

// Pushes p away from home by a quarter of their distance: with home at 256, 0 becomes −64.
Point sub4(Point p, Point home) { return {p.x - (home.x - p.x) / 4, p.y - (home.y - p.y) / 4}; }

} // namespace

int PageFlip_create(PageFlip **out, Wasp_Screen *screen, Wasp_Bitmap *front, Wasp_Bitmap *frontMask,
                    Wasp_Bitmap *back, Wasp_Bitmap *backMask, uint32_t tint, int32_t keepX,
                    int32_t keepY, int32_t reverse) {
  if (out == nullptr) return 8;
  *out = nullptr;
  if (screen == nullptr || front == nullptr || back == nullptr) return 8;
  int32_t w = front->width, h = front->height;
  if (back->width != w || back->height != h || screen->colour.width != w ||
      screen->colour.height != h)
    return 8;
  if (frontMask != nullptr && (frontMask->width != w || frontMask->height != h)) return 8;
  if (backMask != nullptr && (backMask->width != w || backMask->height != h)) return 8;
  PageFlip *f = (PageFlip *)Pal_Mem_calloc(1, sizeof(PageFlip));
  if (f == nullptr) return 1;
  f->front = front, f->frontMask = frontMask, f->back = back, f->backMask = backMask;
  f->tint = tint & 0xFFFFFF;
  f->keepX = keepX, f->keepY = keepY, f->reverse = reverse;
  f->screen = screen;
  f->A = {w << 8, h << 8}, f->B = {0, h << 8}, f->T = {w << 8, 0}, f->O = {0, 0};
  f->P1 = f->P2 = f->P3 = f->A;
  f->Q = reverse ? Point{-(w << 8), h << 8} : f->A;
  f->P1u = f->P1, f->Qu = f->Q;
  if (!FXCore_initialise(&f->fx)) {
    PageFlip_destroy(f);
    return 8;
  }
  f->target = Fx_Util_fxBufFromScreen(screen);
  // Pictures are blended over a screen with an alpha plane; on an opaque
  // screen they are copied (blending would round every pixel).
  if (f->target != nullptr && f->target->alphaBuffer != nullptr) {
    f->fx->srcBlend = FXBlend_Src_SrcAlpha;
    f->fx->dstBlend = FXBlend_Dst_OneMinusSrcAlpha;
    f->fx->flags |= FXCORE_BLEND;
  }
  // Each buffer is made only if the one before it succeeded, so the null test on the last covers
  // all four. calloc left the remaining pointers null for PageFlip_destroy.
  f->frontBuffer = f->target ? wrap(front, frontMask) : nullptr;
  f->backBuffer = f->frontBuffer ? wrap(back, backMask) : nullptr;
  f->flapTexture = f->backBuffer ? (reverse ? wrap(back, backMask) : wrap(front, frontMask)) : nullptr;
  if (f->flapTexture == nullptr) {
    PageFlip_destroy(f);
    return 8;
  }
  *out = f;
  return 0;
}

void PageFlip_destroy(PageFlip *f) {
  if (f == nullptr) return;
  FXCore_FXBuffer_destroy(f->flapTexture);
  FXCore_FXBuffer_destroy(f->backBuffer);
  FXCore_FXBuffer_destroy(f->frontBuffer);
  FXCore_FXBuffer_destroy(f->target);
  FXCore_finalise(f->fx);
  Pal_Mem_free(f);
}

// Works in a frame where the home corner is A, whatever corner is being dragged, and mirrors the
// four results at the end. Q may end up elsewhere than asked, because the paper must not stretch.
void PageFlip_setPos(PageFlip *f, int32_t x, int32_t y) {
  if (f == nullptr) return;
  const int32_t Wd = W(f), Hd = H(f);
  Point Q;
  Q.y = f->keepY ? (int32_t)((int64_t)y << 8) : (int32_t)(Hd - ((int64_t)y << 8));
  int64_t qx = f->keepX ? (int64_t)x << 8 : Wd - ((int64_t)x << 8);
  Q.x = (int32_t)(qx > Wd ? Wd : qx < -4 * (int64_t)Wd ? -4 * (int64_t)Wd : qx);
  Point P1;
  if (Q.x < Wd) {
    // The fold is the perpendicular bisector of A and Q, and P1 is where it crosses the edge A–B.
    // On a page of 100 by 100 pixels with Q at (50, 50), M is (75, 75) and P1 is (50, 100), 50
    // pixels from both A and Q.
    Point M = {(f->A.x + Q.x) / 2, (f->A.y + Q.y) / 2}, R;
    Point_rotate(&R, M, f->A, 1);
    Point_intersect(&P1, M, R, f->A, f->B);
    // The fold may not pass the spine at x = 0. P1 is held there and Q is brought to one page
    // width from it, the length of the folded edge.
    if (P1.x <= 0) {
      P1 = {0, P1.y};
      Point_project(&Q, P1, Q, Wd);
    }
  } else {
    // A corner pulled straight along the side has a bisector parallel to A–B that never crosses
    // it, so P1 goes directly to the spine.
    if (Q.y > Hd) Q.y = Hd;
    P1 = {0, Hd};
    Point_project(&Q, P1, Q, Wd);
  }
  Point P2, P3;
  // P2 is the page's other outer corner after folding: square to the edge Q–P1 and one page height
  // from Q.
  Point_rotate(&P2, Q, P1, 0);
  Point_project(&P2, Q, P2, Hd);
  // The fold leaves through the side edge, so the flap is a triangle. The side edge and its folded
  // image Q–P2 meet on the fold, which makes their crossing P3 as well.
  if (P2.x > Wd) {
    Point_intersect(&P2, Q, P2, f->A, f->T);
    P3 = P2;
  } else if (P2.y == 0 && P2.x != Wd) {
    // The folded far edge lies along O–T itself here, so there is no single crossing to compute.
    P3 = {P2.x + P1.x - Q.x, P2.y};
  } else {
    Point R;
    Point_rotate(&R, P2, Q, 0);
    Point_project(&R, P2, R, Wd);
    Point_intersect(&P3, P2, R, f->O, f->T);
  }
  // Kept before mirroring, since PageFlip_run tests P1u in the home-at-A frame.
  f->P1u = P1, f->Qu = Q;
  Point *all[4] = {&P1, &Q, &P2, &P3};
  for (Point *p : all) {
    if (!f->keepX) p->x = Wd - p->x;
    if (!f->keepY) p->y = Hd - p->y;
  }
  f->P1 = P1, f->Q = Q, f->P2 = P2, f->P3 = P3;
}

void PageFlip_draw(PageFlip *f) {
  if (f == nullptr) return;
  const int32_t Wd = W(f), Hd = H(f);
  const int32_t E = f->keepX ? 0 : Wd, b = f->keepX ? Wd : 0;
  const int32_t c = f->keepY ? Hd : 0, a = f->keepY ? 0 : Hd;
  const Point Q = f->Q, P1 = f->P1, P2 = f->P2, P3 = f->P3;
  const FXBuffer *page = f->reverse ? f->backBuffer : f->frontBuffer;
  const FXBuffer *under = f->reverse ? f->frontBuffer : f->backBuffer;
  // Passed the far side: a corner that has arrived exactly there counts, so
  // that the last frame of a turn is the page beneath.
  bool passed = f->keepX ? (f->reverse ? Q.x >= Wd : Q.x <= -Wd)
                         : (f->reverse ? Q.x <= 0 : Q.x >= 2 * Wd);
  bool home = f->keepY ? Q.y >= Hd : Q.y <= 0;
  if (passed && home) {
    whole(f, f->backBuffer);
    return;
  }
  if (f->target->alphaBuffer != nullptr) {
    // Blending over the previous frame would let it show through, so a screen with alpha starts
    // empty.
    FXCore_setRenderBufferClearColour(f->fx, 0);
    FXCore_setStencilClearValue(f->fx, 0);
    FXCore_FXBuffer_clear(f->fx, f->target, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
  }
  if (Q.x == b && Q.y == c) {
    whole(f, page);
    return;
  }
  // The flat part keeps the far corner (b, a) while the fold leaves the
  // page through the side edge; once it leaves through the far edge the
  // corner is lifted.
  Point flat[5] = {{E, a}, {E, c}, P1, P3, {b, a}};
  fill(f, flat, P3.x == b ? 5 : 4, page, 0);
  Point homeP = {b, c};
  Point shadow[4] = {sub4(Q, homeP), sub4(P2, homeP), P3, P1};
  fill(f, shadow, 4, nullptr, 0x40000000u);
  // The flap, textured with the page's picture.
  int32_t tw = f->flapTexture->width, th = f->flapTexture->height;
  // Length in pixels of the page's side edge that is on the flap. It places P2 in the texture: 80
  // pixels from the corner means row 80, or th − 80 when the corner is at the foot.
  int32_t L = (int32_t)(Wasp_VecLength(P2.x - Q.x, P2.y - Q.y) >> 8);
  auto tex = [&](FXCore3D_ScreenVertex v, int32_t u, int32_t vv) {
    v.u = u, v.v = vv;
    return v;
  };
  BoundingBox all = {0, 0, f->target->width, f->target->height};
  FXCore3D_ScreenVertex v1 = tex(vertex(f, P1), P1.x >> 8, f->keepY ? 0 : th);
  FXCore3D_ScreenVertex vq = tex(vertex(f, Q), f->keepX ? tw : 0, f->keepY ? 0 : th);
  FXCore3D_ScreenVertex v2 = tex(vertex(f, P2), f->keepX ? tw : 0, f->keepY ? L : th - L);
  FXCore3D_ScreenVertex v3 = tex(vertex(f, P3), P3.x >> 8, f->keepY ? th : 0);
  FXCore3D_ScreenVertex flap1[3] = {v1, v2, vq};
  FXCore3D_drawTriangleType(f->fx, f->target, flap1, 0xFFFFFFFF, f->flapTexture, 34, &all);
  bool farEdge = f->keepY ? P3.y == 0 : P3.y == Hd;
  // With P3 on the far edge and apart from P2 the flap has four corners and needs a second
  // triangle.
  if (farEdge && P3.x != P2.x) {
    FXCore3D_ScreenVertex flap2[3] = {v1, v2, v3};
    FXCore3D_drawTriangleType(f->fx, f->target, flap2, 0xFFFFFFFF, f->flapTexture, 34, &all);
  }
  uint32_t t = f->tint;
  // Swaps the red and blue bytes and adds half alpha: 0x112233 becomes 0x80332211.
  uint32_t tintFx = 0x80000000u | (t >> 16 & 0xFF) | (t & 0xFF00) | (t & 0xFF) << 16;
  Point tintPoly[4] = {Q, P2, P3, P1};
  fill(f, tintPoly, 4, nullptr, tintFx);
  Point revealed[4] = {P3, P1, {b, c}, {b, a}};
  // Painted after the flap's shadow, so it covers what spilled across the fold.
  fill(f, revealed, P2.x == P3.x ? 3 : 4, under, 0);
  // A soft shadow along the fold on the revealed page.
  int32_t dx = (b - Q.x) / 16, dy = (c - Q.y) / 16;
  bool spine = f->keepX ? Q.x <= E : Q.x >= E;
  // Makes the band close as the page lands. With keepX and a width of 25600, Q.x = −12800 gives dx
  // = 2400 − 1600 = 800, and Q.x = −25600 gives 3200 − 3200 = 0.
  if (spine) dx -= (E - Q.x) / 8, dy -= (c - Q.y) / 8;
  Point m1 = {P1.x + dx, P1.y + dy}, m3 = {P3.x + dx, P3.y + dy};
  if (f->keepY) {
    // The shifted ends are cut back to the page's edges, so the band does not stick out past them.
    if (f->keepX && m3.y > 0 && m3.x != b) Point_intersect(&m3, m1, m3, f->O, f->T);
    if (m1.y < Hd) Point_intersect(&m1, m1, m3, f->B, f->A);
  } else {
    if (m1.y > 0) Point_intersect(&m1, m1, m3, f->O, f->T);
    if (m3.y < Hd) Point_intersect(&m3, m1, m3, f->B, f->A);
  }
  Point band[4] = {P3, m3, m1, P1};
  fill(f, band, 4, nullptr, 0x40000000u);
}

int32_t PageFlip_run(PageFlip *f, void (*callback)(void *data), void *data) {
  if (f == nullptr) return 0;
  const int32_t Wd = W(f), Hd = H(f);
  // Every phase moves the corner by at least two pixels a frame; the cap
  // only guards against a corner that never arrives.
  const int32_t cap = 4 * ((Wd + Hd) >> 8) + 64;
  int32_t frames = 0;
  int64_t x = Wd, y = Hd;
  // The walk is in the page's own frame (home at A); setPos takes positions
  // in the keep-x, keep-y sense, so mirrored axes are turned back first.
  auto place = [&](int64_t px, int64_t py) {
    int32_t X = (int32_t)(px >> 8), Y = (int32_t)(py >> 8);
    PageFlip_setPos(f, f->keepX ? X : (Wd >> 8) - X, f->keepY ? Y : (Hd >> 8) - Y);
  };
  auto frame = [&]() {
    place(x, y);
    PageFlip_draw(f);
    if (callback != nullptr) callback(data);
    frames++;
  };
  // The body runs before the test because P1u is only valid for this turn once setPos has been
  // called. The sideways step grows as the corner moves away from its edge.
  do {
    y -= 512;
    x -= (Hd - y) / 4;
    frame();
  } while (f->P1u.x > 0 && frames < cap);
  // The corner climbs back to its home edge.
  while (Hd > y && frames < 2 * cap) {
    frame();
    // The fixed two pixels keep the corner moving when the quarter step shrinks to nothing. A gap
    // of 25600 becomes 25088, then 18816.
    y += 512;
    y += (Hd - y) / 4;
    x -= (Hd - y) / 4;
  }
  // The steps rarely end on the exact spot, so the last frame is placed there; in a forward turn
  // this is the position PageFlip_draw recognises as finished.
  place(-(int64_t)Wd, Hd);
  PageFlip_draw(f);
  if (callback != nullptr) callback(data);
  return frames + 1;
}
