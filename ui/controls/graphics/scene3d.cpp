// The 3D scene display client of panels in 3D mode.
#include "ui/controls/graphics/scene3d.h"

#include <stddef.h>
#include <string.h>

#include "libraries/display/animatee.h"
#include "libraries/display/animation_prepare.h"
#include "libraries/display/context.h"
#include "libraries/gpu/gpu.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/base/control_client.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/controls/panels/panel.h"

// Keeps a list of child entries, each tied to a 3D node, and draws those nodes as a scene over the
// panel's own 2D picture. The manager callbacks change the list and mark child textures stale; the
// next drawing brings meshes, bounds and end cap up to date, then renders through a camera whose
// matrices are altered for that drawing and put back. The viewport stays set, because hit testing
// maps points through it. A client has either a scene of its own or just a node in an outer
// panel's scene, and being added to or removed from that panel switches it between the two.
typedef UIControl_Scene3D S;
typedef UIControl_Scene3DEntry Entry;

namespace {

// 1.0 in 16.16 fixed point. Scene coordinates use this scale with one unit per pixel, so 50 pixels
// are 50 << 16.
const int32_t One = 0x10000;

// Turns error code 1 into the global out-of-memory mark for callers that go on regardless. Other
// codes, such as the 36354 that addClient can return, are dropped here.
void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

// The manager-client callbacks receive the address of the refMan.manager field, as set by
// IUnidispManClient_indirectInit below, so the record is found by subtracting that field's offset.
// Passing a plain S pointer here would give a wrong address.
S *fromManClient(void *object) { return (S *)((char *)object - offsetof(S, refMan.manager)); }

UnidispClient *manager(S *s) { return s->refMan.manager; }

// Doubles as the test for a 3D panel: the query function below answers this interface with the
// record itself, which is what makes the cast valid.
S *sceneOf(UnidispClient *client) {
  return client ? (S *)UnidispClient_queryInterface(client, iidUnidispScene3D) : nullptr;
}

// When link is given it receives the address of the pointer that leads to the entry (the list head
// or the previous entry's next), so the caller can unlink without a second walk. It is left
// untouched when nothing is found.
Entry *findEntry(S *s, UnidispClient *client, Entry ***link = nullptr) {
  for (Entry **l = &s->children; *l; l = &(*l)->next)
    if ((*l)->client == client) {
      if (link)
        *link = l;
      return *l;
    }
  return nullptr;
}

Entry *findByNode(S *s, Scene3D_Node *node) {
  for (Entry *e = s->children; e; e = e->next)
    if (e->node == node)
      return e;
  return nullptr;
}

// Inverted boxes count as empty too, so a box from x 10 to x 5 is treated like one of zero width.
bool emptyBox(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

UIControl_Mesh *meshOf(UIControl_Control *c) { return c ? (UIControl_Mesh *)c->mesh : nullptr; }

// The node's box: a w × h rectangle centred on its origin in the plane z = 0.
void setNodeBox(Scene3D_Node *node, const BoundingBox *extent) {
  if (emptyBox(extent)) {
    node->bounds = *BoundingBox3D_getZero();
    return;
  }
  // Shifting by 15 instead of 16 halves and converts to 16.16 in one step: a width of 100 gives
  // max.x = 50 << 16 and min.x = -50 << 16. The differences are taken in 64 bits so that extreme
  // coordinates cannot overflow.
  int64_t w = (int64_t)extent->x1 - extent->x0, h = (int64_t)extent->y1 - extent->y0;
  node->bounds.min = {(int32_t)(-w << 15), (int32_t)(-h << 15), 0, One};
  node->bounds.max = {(int32_t)(w << 15), (int32_t)(h << 15), 0, One};
}

// The centre of the child's extent, from the scene's centre, y upwards.
void placeNode(S *s, Scene3D_Node *node, const BoundingBox *extent) {
  // Multiplying the sum of the edges by 32768 gives their midpoint in 16.16. In a panel 400 wide,
  // a child from x 0 to x 100 has its midpoint at 50 and lands at 50 - 200 = -150. For y the
  // subtraction is reversed because the panel counts downwards and the scene upwards.
  int64_t x = ((int64_t)extent->x0 + extent->x1) * 32768 - s->width / 2;
  int64_t y = s->height / 2 - ((int64_t)extent->y0 + extent->y1) * 32768;
  node->local.m[12] = (int32_t)x;
  node->local.m[13] = (int32_t)y;
  Scene3D_markNodeDirty(node);
}

void refreshPanel(S *s) { UIControl_Control_Internal_unidispUpdateClientArea(s->owner); }

// Own scene and camera over root (or a new root node).
int setupSceneModelAndCamera(S *s, Scene3D_Node *root) {
  // A panel without a size yet is treated as one unit wide or high, which keeps the aspect
  // division further down from dividing by zero.
  int32_t h = s->height > 0 ? s->height : One, w = s->width > 0 ? s->width : One;
  // The eye stands back by half the height over tan 22°, so the 44° field set below spans exactly
  // the panel's height at z = 0. A panel 200 high puts the eye about 247 units in front, and
  // children in that plane appear at their 2D size. Changing one angle without the other breaks
  // this match.
  Vector eye = {0, 0, (int32_t)-(((int64_t)(h / 2) << 16) / tanDegrees(22)), One};
  Camera *camera = nullptr;
  int err = Camera_create(&camera, &eye, w >> 16 ? w >> 16 : 1, h >> 16 ? h >> 16 : 1);
  if (err)
    return 1;
  Vector target = {0, 0, One, One}, up = {0, One, 0, 0};
  Camera_setViewMatrix(camera, &eye, &target, &up);
  // The camera's aspect value is height over width, as each drawing sets it.
  Camera_setProjectionMatrix(camera, 44, (int32_t)(((int64_t)h << 16) / w), One, 655360000);
  Scene3D *scene = Scene3D_createScene(root, camera, nullptr);
  if (!scene) {
    Camera_destroy(camera);
    return 1;
  }
  // Scene, client and control must name the same root: children are hung under s->node, while the
  // rest of the control code reaches the node through node3d.
  s->scene = scene;
  s->node = scene->root;
  s->owner->node3d = scene->root;
  return 0;
}

// With keepRoot set, the root is taken out of the scene first and outlives it; otherwise the
// owner's pointer to it is cleared before the tree goes. s->node is not changed here, so the
// caller has to reset it if the root is destroyed.
void destroyOwnScene(S *s, int keepRoot) {
  if (!s->scene)
    return;
  Camera_destroy(s->scene->camera);
  // The camera has just been destroyed, so its pointer is cleared before the scene itself is torn
  // down.
  s->scene->camera = nullptr;
  if (keepRoot)
    s->scene->root = nullptr;
  else if (s->owner->node3d == s->scene->root)
    s->owner->node3d = nullptr;
  Scene3D_destroyScene(&s->scene);
  Pal_Mem_free(s->depthBuffer);
  s->depthBuffer = nullptr;
  s->depthWidth = s->depthHeight = 0;
}

/* ---- end cap ------------------------------------------------------------------------------- */

void buildEndCap(S *s, int count) {
  // The cap is emptied before anything is measured, so each early return below leaves a cap that
  // draws nothing and a child count of 0.
  Scene3D_Node *cap = s->endCap;
  FXCore3D_destroyObj(cap->object);
  cap->object = nullptr;
  cap->bounds = *BoundingBox3D_getZero();
  s->endCapChildren = 0;
  int n = 0;
  int32_t ymax = INT32_MIN, wmax = 0;
  for (Entry *e = s->children; e; e = e->next) {
    Scene3D_Node *node = e->node;
    if (!node || node == cap || (node->flags & Scene3D_Hidden))
      continue;
    n++;
    // Finds the highest top edge and the greatest width among the visible children. The cap lies
    // at that height, and the width becomes the side of its polygon.
    if (node->bounds.max.y > ymax)
      ymax = node->bounds.max.y;
    int64_t w = (int64_t)node->bounds.max.x - node->bounds.min.x;
    if (w > wmax)
      wmax = (int32_t)(w > INT32_MAX ? INT32_MAX : w);
  }
  (void)count;
  // Fewer than three children enclose no polygon.
  if (n <= 2)
    return;
  FXCore3D_Object *o = nullptr;
  if (!FXCore3D_createTriList(&o, nullptr, n, n - 2, 2) || !o->faceLists || !o->faceLists[0]) {
    FXCore3D_destroyObj(o);
    return;
  }
  // The circumradius of a regular n-gon of side wmax.
  int32_t half = sinDegreesInterp((int32_t)(((int64_t)180 << 16) / n));
  // Half the side divided by sin(180° / n): four children 100 wide give 50 / 0.7071, about 70.7,
  // which is the distance from a square's centre to its corners.
  int64_t radius = half > 0 ? ((int64_t)(wmax / 2) << 16) / half : 0;
  for (int j = 0; j < n; j++) {
    Matrix turn;
    // Corners sit half a step away from the multiples of 360° / n, so the middles of the sides
    // fall on those multiples. With n = 4 the corners are at 45, 135, 225 and 315 degrees.
    Matrix_setYRotationMatrix(&turn, (int32_t)((((int64_t)180 + 360 * (int64_t)j) << 16) / n));
    Vector p = {0, ymax, (int32_t)radius, One};
    Matrix_multiplyVector(&p, &turn, &o->vertices[j]);
    o->vertices[j].w = One;
  }
  // Unpacks 0xAARRGGBB into the byte order red, green, blue, alpha: 0x80FF4020 becomes FF, 40, 20,
  // 80.
  uint8_t rgba[4] = {(uint8_t)(s->endCapColour >> 16), (uint8_t)(s->endCapColour >> 8),
                     (uint8_t)s->endCapColour, (uint8_t)(s->endCapColour >> 24)};
  FXCore3D_FaceList *list = o->faceLists[0];
  // The polygon is filled as a fan around corner 0, which takes n - 2 triangles. Five corners give
  // (2, 1, 0), (3, 2, 0) and (4, 3, 0).
  for (int k = 2; k < n; k++) {
    FXCore3D_Face *f = &list->faces[k - 2];
    f->indices[0] = k;
    f->indices[1] = k - 1;
    f->indices[2] = 0;
    memcpy(f->colour, rgba, 4);
    for (int c = 0; c < 3; c++)
      memcpy(f->cornerColours[c], rgba, 4);
    f->normal = {0, One, 0, 0};
    const Vector &a = o->vertices[k], &b = o->vertices[k - 1], &c = o->vertices[0];
    // The three corners are summed in 64 bits, since three 16.16 values together may exceed 32
    // bits before the division.
    f->centre = {(int32_t)(((int64_t)a.x + b.x + c.x) / 3), (int32_t)(((int64_t)a.y + b.y + c.y) / 3),
                 (int32_t)(((int64_t)a.z + b.z + c.z) / 3), One};
  }
  BoundingBox3D_fromPoints(&o->bounds, o->vertices, n, 1);
  memcpy(o->colour, rgba, 4);
  cap->object = o;
  cap->bounds = o->bounds;
  s->endCapChildren = n;
}

int childCount(S *s) {
  int n = 0;
  for (Entry *e = s->children; e; e = e->next)
    n++;
  return n;
}

/* ---- displayable ------------------------------------------------------------------------- */

// Wraps the part of the panel's w × h window (as Fx_Util_fxBufFromDC places
// it for dc) that lies on the screen; (*dx, *dy) is where that part starts
// in the window. Null when none of the window is on the screen.
FXBuffer *visibleWindow(Unidisp_WaspContext *dc, int32_t w, int32_t h, int32_t *dx,
                        int32_t *dy) {
  *dx = *dy = 0;
  const Wasp_Bitmap &c = dc->screen->colour;
  int64_t W = c.width, H = c.height, ox = dc->originX, oy = dc->originY;
  int32_t rotation = Wasp_Screen_getRotation(dc->screen);
  // (x, y) is the window's corner in the bitmap as stored, with y counted from the bottom. The
  // coordinates are 64 bits wide so that adding the window's size cannot overflow for origins far
  // off the screen.
  int64_t x, y;
  switch (rotation) {
  case 1: x = ox - h, y = H - oy - w; break;
  case 2: x = W - ox, y = H - oy; break;
  case -1: x = ox, y = H - oy; break;
  default: x = ox, y = H - oy - h; break;
  }
  int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  int64_t x1 = x + w > W ? W : x + w, y1 = y + h > H ? H : y + h;
  if (x0 >= x1 || y0 >= y1)
    return nullptr;
  int32_t vw = (int32_t)(x1 - x0), vh = (int32_t)(y1 - y0);
  // The origin that places a vw × vh window at (x0, y0).
  Unidisp_WaspContext part = *dc;
  // Each case solves the matching formula above for the origin. Unrotated on a 320 × 240 screen, a
  // 100 × 50 window at origin (-20, 10) has its corner at (-20, 180); the visible part is 80 × 50
  // at (0, 180), so its origin is (0, 10) and *dx is 20.
  switch (rotation) {
  case 1: part.originX = (int32_t)(x0 + vh), part.originY = (int32_t)(H - y0 - vw); break;
  case 2: part.originX = (int32_t)(W - x0), part.originY = (int32_t)(H - y0); break;
  case -1: part.originX = (int32_t)x0, part.originY = (int32_t)(H - y0); break;
  default: part.originX = (int32_t)x0, part.originY = (int32_t)(H - y0 - vh); break;
  }
  FXBuffer *buffer = Fx_Util_fxBufFromDC(&part, vw, vh);
  if (buffer) {
    *dx = (int32_t)(x0 - x);
    *dy = (int32_t)(y0 - y);
  }
  return buffer;
}

int renderImage(S *s, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin,
                const BoundingBox *clip, int opacity, int32_t eyeOffset) {
  // A nested panel has no scene and draws nothing here, since its nodes are drawn with the outer
  // scene. During a snapshot it still has to produce its 2D picture.
  if (!s->scene && !s->snapshot)
    return 0;
  UIControl_Control *c = s->owner;
  int err = UIControl_Control_Internal_renderTree(c, screen, origin, clip, opacity);
  // While a snapshot is taken just the 2D tree is drawn, even if the panel owns a scene.
  if (err || !s->scene || s->snapshot)
    return err;
  int32_t w = c->width, h = c->height;
  if (w <= 0 || h <= 0)
    return 0;
  int32_t rotation = Wasp_Screen_getRotation(screen);
  int odd = rotation == 1 || rotation == -1;
  // An eye of a side-by-side (or over-under) stereo screen holds the panel
  // squeezed to half its width (or height) as stored.
  uint32_t stereo = Wasp_Screen_getFlags(screen) & 0x1E;
  int eye = Wasp_Screen_getStereoId(screen) != 0;
  int squeezeX = eye && (stereo == 4 || stereo == 10), squeezeY = eye && stereo == 2;
  Unidisp_WaspContext dc = {};
  Unidisp_WaspContext_getDc(nullptr, &dc, screen, origin, clip, squeezeY ? (h + 1) / 2 : h);
  dc.clip = &dc.clipBox;
  // On a screen turned by a quarter the stored picture lies on its side, so a 200 × 100 panel
  // needs a buffer of 100 × 200.
  int32_t bufferW = odd ? h : w, bufferH = odd ? w : h;
  if (squeezeX)
    bufferW = (bufferW + 1) / 2;
  if (squeezeY)
    bufferH = (bufferH + 1) / 2;
  // Of a panel partly off the screen only the part on it is wrapped; the
  // viewport keeps the whole panel's size and moves by the part's offset.
  int32_t dx = 0, dy = 0;
  FXBuffer *buffer = visibleWindow(&dc, bufferW, bufferH, &dx, &dy);
  if (!buffer)
    return 0;
  // Done after the visibility test, so a panel wholly off the screen does not spend time on meshes
  // and textures. It has to come before the drawing, which uses the objects and bounds set there.
  UIControl_Scene3D_ensureChildrenUpToDate(s);
  Camera *camera = s->scene->camera;
  // Rotation, eye offset and aspect are worked into the camera for this one drawing. Without the
  // restore at the end they would pile up from frame to frame, and the second eye would start from
  // the first one's view.
  Matrix savedView = camera->view, savedProjection = camera->projection;
  int32_t savedFov = camera->fieldOfView, savedAspect = camera->aspect;
  if (eyeOffset) {
    camera->view.m[12] += eyeOffset;
  }
  int32_t b0 = bufferW, b1 = bufferH, viewW, viewH;
  // The aspect is the unsqueezed panel's: an eye's viewport then squeezes it.
  int32_t a0 = squeezeX ? 2 * b0 : b0, a1 = squeezeY ? 2 * b1 : b1;
  if (rotation == 0 || rotation == 2) {
    if (rotation == 2) {
      Matrix turn, v;
      Matrix_setZRotationMatrix(&turn, 180 << 16);
      Matrix_multiplyMatrix(&camera->view, &turn, &v);
      camera->view = v;
    } else if (!eye) {
      if (stereo == 4)
        a0 = b0 /= 2;
      if (stereo == 2)
        a1 = b1 /= 2;
    }
    // Height over width in 16.16. For an eye of a 200 × 100 panel squeezed sideways, b0 is 100 but
    // a0 is 200, so the aspect stays 0.5 while the viewport is 100 × 100.
    Camera_setProjectionMatrix(camera, savedFov, (int32_t)(((int64_t)a1 << 16) / a0),
                               camera->nearZ, camera->farZ);
    viewW = b0;
    viewH = b1;
  } else {
    Matrix turn, v;
    Matrix_setZRotationMatrix(&turn, (rotation == 1 ? 270 : 90) << 16);
    Matrix_multiplyMatrix(&camera->view, &turn, &v);
    camera->view = v;
    // The buffer's width is here the panel's height, so b0 / b1 is again height over width. A 200
    // × 100 panel gives 100 / 200 = 0.5, and a field of view of 44 is scaled to 22.
    int32_t a = (int32_t)(((int64_t)b0 << 16) / b1);
    int32_t fov = (int32_t)(((int64_t)savedFov * a) >> 16);
    Camera_setProjectionMatrix(camera, fov, a, camera->nearZ, camera->farZ);
    camera->fieldOfView = savedFov;
    viewW = b1;
    viewH = b0;
  }
  // If the first 20 columns of the panel are off the screen, the viewport starts at -20 in the
  // wrapped part. The picture is then cut off at the edge instead of being shrunk to fit.
  Camera_setViewportMatrix(camera, -dx * One, -dy * One, viewW << 16, viewH << 16);
  Scene3D_Node *root = s->scene->root;
  uint8_t savedAlpha = root->alpha;
  // The panel's opacity is applied through the root node, clamped to 0..255 first: an alpha of 200
  // at opacity 128 becomes 100. The old alpha is restored after drawing, or the scene would fade
  // further with each frame.
  root->alpha = (uint8_t)((root->alpha * (opacity < 0 ? 0 : opacity > 255 ? 255 : opacity)) / 255);
  if (!s->depth) {
    Pal_Mem_free(s->depthBuffer);
    s->depthBuffer = nullptr;
    s->depthWidth = s->depthHeight = 0;
  } else {
    // Memory is compared by area, not by shape, so a block made for 100 × 80 also serves 80 × 100.
    // It is replaced when too small and otherwise kept between drawings.
    if ((int64_t)s->depthWidth * s->depthHeight < (int64_t)buffer->width * buffer->height) {
      Pal_Mem_free(s->depthBuffer);
      s->depthBuffer =
          (int32_t *)Pal_Mem_malloc((size_t)buffer->width * (size_t)buffer->height * 4);
      // After a failed allocation the sizes are 0, so the next drawing tries again. This one goes
      // on without a depth buffer.
      s->depthWidth = s->depthBuffer ? buffer->width : 0;
      s->depthHeight = s->depthBuffer ? buffer->height : 0;
      if (!s->depthBuffer)
        Error_setIgnoreErrOom();
    }
    if (s->depthBuffer) {
      buffer->zBuffer = s->depthBuffer;
      FXCore_enableZBuffer(s->core, 1);
      FXCore_setZBufferClearValue(s->core, 0x0FFFFFFF);
      FXCore_FXBuffer_clear(s->core, buffer, FXBUFFER_Z);
    }
  }
  if (Wasp_Screen_getUsingGpu(screen)) {
    BoundingBox area = {origin->x, origin->y, origin->x + w, origin->y + h};
    Gpu_setBoundingBox(&area);
    // The GPU viewport is given from the bottom of the screen: on a screen 240 high, a panel from
    // y 10 to y 60 starts at 180.
    Gpu_setViewport(area.x0, screen->colour.height - area.y1, (unsigned)w, (unsigned)h);
    Gpu_setCameraTransform(&camera->projection);
  }
  Scene3D_drawScene(s->core, buffer, s->scene, &buffer->clip);
  camera->view = savedView;
  camera->projection = savedProjection;
  camera->fieldOfView = savedFov;
  camera->aspect = savedAspect;
  // Hit tests map the panel's own points through the viewport.
  if (dx || dy)
    Camera_setViewportMatrix(camera, 0, 0, viewW << 16, viewH << 16);
  root->alpha = savedAlpha;
  FXCore_enableZBuffer(s->core, 0);
  // The depth memory belongs to the client and is reused, so the buffer has to let go of it before
  // it is destroyed.
  buffer->zBuffer = nullptr;
  FXCore_FXBuffer_destroy(buffer);
  return 0;
}

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *, const BoundingBox *clip, const UnidispChange *, int opacity) {
  S *s = (S *)object;
  if (!screen)
    return 0;
  uint32_t mode = 0;
  Wasp_Screen *left = nullptr, *right = nullptr;
  Wasp_Screen_getStereo(screen, &mode, &left, &right);
  // Without a stereo mode and both eye screens the panel is drawn once, with no camera offset.
  if (mode == 0 || !left || !right)
    return renderImage(s, dc, screen, origin, clip, opacity, 0);
  // Each eye sees the scene from its own side: the camera moves by the
  // stereo depth along the view's first axis, one way for each eye.
  int32_t offset = UnidispContext_getStereoDepth(s->owner->context->engine) * 1024;
  Point eyeOrigin;
  BoundingBox eyeClip;
  Wasp_Screen_updateStereoOriginArea(mode, origin, &eyeOrigin, clip, &eyeClip);
  // Eyes that are pictures of their own start from what the screen shows,
  // so that the clip around the panel survives recombining; splitting and
  // recombining take the clip as the screen stores it (y up).
  Unidisp_WaspContext stored = {};
  Unidisp_WaspContext_getDc(nullptr, &stored, screen, origin, clip, 0);
  Wasp_Screen_stereoDecombine(screen, &stored.clipBox);
  // The offset is the stereo depth times 1024 in 16.16, so a depth of 64 moves the camera by one
  // unit, with opposite signs for the two eyes. If the left eye fails the right one is skipped,
  // but the screen is still recombined because it has already been split.
  int err = renderImage(s, dc, left, &eyeOrigin, &eyeClip, opacity, offset);
  if (!err)
    err = renderImage(s, dc, right, &eyeOrigin, &eyeClip, opacity, -offset);
  Wasp_Screen_stereoRecombine(screen, &stored.clipBox);
  return err;
}

int isTransparent(void *object) {
  return (((S *)object)->owner->flags & UIControl_Flag_Transparent) != 0;
}

int answerOne(void *) { return 1; }

// Sums the translations of the control and of its ancestors; scale and rotation do not enter.
void absoluteOrigin(UIControl_Control *c, int32_t *x, int32_t *y) {
  *x = c->transform.tx;
  *y = c->transform.ty;
  for (UIControl_Control *p = UIControl_Control_getParentControl(c); p;
       p = UIControl_Control_getParentControl(p)) {
    *x += p->transform.tx;
    *y += p->transform.ty;
  }
}

// Asks the child under the point first and falls back to the panel itself when the scene is missed
// or the child reports 0. A nonzero result from the child ends the search. x and y are relative to
// the panel, which is why its absolute origin is added for the control's own test.
int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  S *s = (S *)object;
  if (s->scene) {
    Vector point = {0, 0, 0, One};
    Scene3D_Node *hit = Scene3D_screenHitTest(s->core, s->scene, x, y, &point);
    // The hit may be deep inside a child's subtree, while entries are recorded for the nodes
    // directly below the root, so the search climbs to that level.
    while (hit && hit->parent && hit->parent != s->scene->root)
      hit = hit->parent;
    Entry *e = hit ? findByNode(s, hit) : nullptr;
    if (e) {
      // Converts from the node's centre with y upwards to the child's top left corner with y
      // downwards. In a 100 × 50 child, the point (-20, 10) becomes 50 - 20 = 30 across and 25 -
      // 10 = 15 down.
      int32_t cx = (int32_t)(((int64_t)hit->bounds.max.x + point.x) / One);
      int32_t cy = (int32_t)((-(int64_t)hit->bounds.min.y - point.y) / One);
      IUnidispDisplayable *d =
          (IUnidispDisplayable *)UnidispClient_queryInterface(e->client, iidUnidispDisplayable);
      if (d) {
        int err = IUnidispDisplayable_hitTest(d, cx, cy, flags, hits);
        if (err)
          return err;
      }
    }
  }
  UIControl_Control *c = s->owner;
  int32_t ax, ay;
  absoluteOrigin(c, &ax, &ay);
  if (!c->object.vtable->control.hitTest(c, x + ax, y + ay, 255))
    return 0;
  return UnidispHitData_addClient(hits, &s->base);
}

/* ---- manager client ---------------------------------------------------------------------- */

void removeEntry(Entry *e, Entry **link) {
  *link = e->next;
  S *nested = sceneOf(e->client);
  UIControl_Control *child = e->control;
  if (nested && nested->node == e->node && !nested->scene) {
    // Back to a scene and camera of its own, rooted at its node.
    Scene3D_Node *n = e->node;
    // The node must leave the outer tree before it becomes a root, and its local matrix is reset
    // because it held the place within the outer panel.
    Scene3D_removeNodeFromHierarchy(n);
    Matrix_setIdentityMatrix(&n->local);
    Scene3D_markNodeDirty(n);
    ignoreOom(setupSceneModelAndCamera(nested, n));
  } else if (e->node) {
    // Pointers to the node held by the control and the nested client are cleared before the node
    // is destroyed. The alpha update follows because addClient had set the child's effective alpha
    // to 255 and given its real alpha to the node.
    if (child && child->node3d == e->node)
      child->node3d = nullptr;
    if (nested)
      nested->node = nullptr;
    Scene3D_destroyNode(e->node);
    if (child)
      UIControl_Control_Internal_unidispUpdateAlpha(child);
  }
  Pal_Mem_free(e);
}

// Appends an entry and gives the child a node under s->node. A client without a control is ignored
// and counts as success. If no node can be made, the new entry is unlinked and freed again.
int addClient(void *object, UnidispClient *client, int, UnidispClient *, int, const Point *origin,
              const BoundingBox *area) {
  S *s = fromManClient(object);
  UIControl_Control *child = UIControl_Control_unidispGetControl(client);
  if (!child)
    return 0;
  Entry *e = (Entry *)Pal_Mem_calloc(1, sizeof(Entry));
  if (!e) {
    child->node3d = nullptr;
    return 1;
  }
  e->client = client;
  e->control = child;
  e->position = *origin;
  e->extent = *area;
  Entry **tail = &s->children;
  while (*tail)
    tail = &(*tail)->next;
  *tail = e;
  S *nested = sceneOf(client);
  UIControl_Mesh *mesh = meshOf(child);
  int place = 1;
  if (nested && nested->scene) {
    // A child that comes with its own scene gives up scene, camera and depth buffer but keeps its
    // root, so the nodes already below it move over intact. The root is detached first, or it
    // would go with the scene.
    Scene3D_Node *n = nested->scene->root;
    nested->scene->root = nullptr;
    Camera_destroy(nested->scene->camera);
    nested->scene->camera = nullptr;
    Scene3D_destroyScene(&nested->scene);
    Pal_Mem_free(nested->depthBuffer);
    nested->depthBuffer = nullptr;
    nested->depthWidth = nested->depthHeight = 0;
    Scene3D_appendChildNode(s->node, n);
    nested->node = n;
    child->node3d = n;
    e->node = n;
    // A child with a mesh other than the default quad keeps the transform its node already has
    // instead of being placed by its 2D extent.
    if (mesh && !(mesh->flags & UIControl_Mesh_DefaultQuad))
      place = 0;
  } else {
    Scene3D_Node *n = Scene3D_createNode(s->node, nullptr, "unnamed");
    if (!n) {
      *tail = nullptr;
      Pal_Mem_free(e);
      return 36354;
    }
    n->object = (FXCore3D_Object *)UIControl_Control_getObject3D(child);
    // A flat box serves until the next update replaces it with the bounds of the mesh.
    setNodeBox(n, area);
    child->node3d = n;
    e->node = n;
    if (mesh)
      UIControl_Mesh_attachToControl(mesh, child);
    // The node now carries the child's alpha, and the child's own effective alpha is set to full
    // further down, so the transparency is not applied twice.
    n->alpha = child->alpha;
    Animatee *a = (Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee);
    if (a)
      Animatee_sendMessage(a, 9, 255, 0);
    child->effectiveAlpha = 255;
    if (nested)
      nested->node = n;
  }
  if (place)
    placeNode(s, e->node, area);
  refreshPanel(s);
  return 0;
}

void removeClient(void *object, UnidispClient *client) {
  S *s = fromManClient(object);
  Entry **link = nullptr;
  Entry *e = findEntry(s, client, &link);
  if (!e)
    return;
  removeEntry(e, link);
  refreshPanel(s);
}

void replaceClient(void *object, UnidispClient *oldClient, UnidispClient *newClient) {
  S *s = fromManClient(object);
  Entry *e = findEntry(s, oldClient);
  Point origin = {0, 0};
  BoundingBox area = *BoundingBox_getMinInvalid();
  if (e && e->control) {
    // Position and extent are copied out first, because removing the old client frees its entry.
    // The new client is appended at the end of the list, not put in the old one's place.
    origin = e->position;
    area = e->extent;
  }
  removeClient(object, oldClient);
  ignoreOom(addClient(object, newClient, 0, nullptr, 0, &origin, &area));
  (void)s;
}

void moveClient(void *object, UnidispClient *client, const Point *origin, const BoundingBox *area) {
  S *s = fromManClient(object);
  Entry *e = findEntry(s, client);
  if (!e)
    return;
  int64_t ow = (int64_t)e->extent.x1 - e->extent.x0, oh = (int64_t)e->extent.y1 - e->extent.y0;
  int64_t nw = (int64_t)area->x1 - area->x0, nh = (int64_t)area->y1 - area->y0;
  e->position = *origin;
  e->extent = *area;
  // Only a change of size makes the texture stale: going from (0, 0, 100, 50) to (10, 0, 110, 50)
  // keeps 100 × 50 and therefore the snapshot.
  if (ow != nw || oh != nh) {
    UIControl_Control_invalidateMeshTexture(e->control);
    if (e->node)
      setNodeBox(e->node, area);
  }
}

void panClient(void *object, UnidispClient *client, int dx, int dy) {
  Entry *e = findEntry(fromManClient(object), client);
  if (!e)
    return;
  e->position.x += dx;
  e->position.y += dy;
  e->extent.x0 += dx;
  e->extent.x1 += dx;
  e->extent.y0 += dy;
  e->extent.y1 += dy;
}

int setZ(void *, UnidispClient *, int) { return 0; }

void updateClientArea(void *object, UnidispClient *client, const BoundingBox *box,
                      const UnidispChange *) {
  S *s = fromManClient(object);
  Entry *e = findEntry(s, client);
  // A missing or empty box leaves the child's texture as it is, but the panel is redrawn in either
  // case.
  if (e && box && !emptyBox(box))
    UIControl_Control_invalidateMeshTexture(e->control);
  refreshPanel(s);
}

void updateClientTransparency(void *object, UnidispClient *client) {
  Entry *e = findEntry(fromManClient(object), client);
  if (e)
    UIControl_Control_invalidateMeshTexture(e->control);
}

int enumerateClientSubareas(void *, UnidispClient *, const BoundingBox *, UnidispAreaCallback *,
                            void *) {
  return 0;
}

int getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  Entry *e = findEntry(fromManClient(object), client);
  if (!e)
    return 0;
  if (origin)
    *origin = e->position;
  if (area)
    *area = e->extent;
  return 1;
}

void *controlOf(void *object) { return ((S *)object)->owner; }

void *cameraOf(void *object) {
  S *s = (S *)object;
  // Null for a nested panel, whose children are seen through the outer panel's camera.
  return s->scene ? s->scene->camera : nullptr;
}

void clientDestroy(void *object) {
  S *s = (S *)object;
  UIControl_Scene3D_Internal_unidispFinalise(s);
  Pal_Mem_free(s);
}

} // namespace

void *UIControl_Scene3D_Internal_unidispQueryInterface(void *object, const char *iid) {
  S *s = (S *)object;
  // Identifiers are compared by address, not by text, so callers must pass the shared iid
  // constants; an equal string stored elsewhere gets null.
  if (iid == iidUnidispRefMan)
    return &s->refMan;
  if (iid == iidUnidispChangeMan)
    return &s->changeMan;
  if (iid == iidUnidispDisplayable)
    return &s->displayable;
  if (iid == iidUnidispManClient)
    return &s->manClient;
  if (iid == iidUnidispControl)
    return &s->control;
  if (iid == iidUnidispExtent)
    return &s->extent;
  if (iid == iidUnidispShowing)
    return &s->showing;
  if (iid == iidUnidispCamera3D)
    return &s->camera;
  if (iid == iidUnidispScene3D)
    return s;
  if (iid == iidUnidispManMain)
    return manager(s) ? UnidispClient_queryInterface(manager(s), iidUnidispManMain) : nullptr;
  return nullptr;
}

int UIControl_Scene3D_Internal_unidispInitialise(Kelda_Context *, S *s) {
  // The owner must be set before this call, since the display manager is reached through it.
  UIControlContext *context = s->owner->context;
  IUnidispRefMan_initialise(&s->refMan, context->displayManager);
  IUnidispChangeMan_defaultInit(&s->changeMan, &s->refMan);
  IUnidispDisplayable_defaultInit(&s->displayable, s, render, 1);
  s->displayable.isTransparent = isTransparent;
  s->displayable.hitTest = hitTest;
  s->displayable.getCapabilities = answerOne;
  IUnidispManClient_indirectInit(&s->manClient, &s->refMan.manager);
  s->manClient.addClient = addClient;
  s->manClient.replaceClient = replaceClient;
  s->manClient.removeClient = removeClient;
  s->manClient.moveClient = moveClient;
  s->manClient.panClient = panClient;
  s->manClient.setZ = setZ;
  s->manClient.getZ = nullptr;
  s->manClient.updateClientArea = updateClientArea;
  s->manClient.updateClientTransparency = updateClientTransparency;
  s->manClient.enumerateClientSubareas = enumerateClientSubareas;
  s->manClient.getClientExtent = getClientExtent;
  s->control.object = s;
  s->control.control = controlOf;
  IUnidispExtent_defaultFullInit(&s->extent, &s->base);
  IUnidispShowing_defaultFullInit(&s->showing, &s->base);
  s->camera.object = s;
  s->camera.getCamera3D = cameraOf;
  return 0;
}

void UIControl_Scene3D_Internal_unidispFinalise(S *s) {
  // The cap's mesh is destroyed on its own, here as in setEndCap; its node goes later with the
  // tree. The pointer tests let this run on a client whose creation stopped halfway, because the
  // record starts out zeroed.
  if (s->endCap) {
    FXCore3D_destroyObj(s->endCap->object);
    s->endCap->object = nullptr;
  }
  // Children still listed lose their nodes with the tree.
  while (s->children) {
    // The entries go before the tree, so that controls drop their pointers while the nodes still
    // exist.
    Entry *e = s->children;
    s->children = e->next;
    if (e->control && e->control->node3d == e->node)
      e->control->node3d = nullptr;
    Pal_Mem_free(e);
  }
  if (s->scene) {
    destroyOwnScene(s, 0);
  } else if (s->node) {
    if (s->owner->node3d == s->node)
      s->owner->node3d = nullptr;
    Scene3D_destroyNodeAndChildren(s->node);
  }
  s->node = nullptr;
  s->endCap = nullptr;
  FXCore_finalise(s->core);
  s->core = nullptr;
}

int UIControl_Scene3D_unidispCreate(UIControl_Control *c) {
  S *s = (S *)Pal_Mem_calloc(1, sizeof(S));
  if (!s)
    return 1;
  s->owner = c;
  UnidispClient_initialise(&s->base, UIControl_Scene3D_Internal_unidispQueryInterface,
                           clientDestroy);
  s->base.object = s;
  Kelda_Context *engine = c->context->engine;
  UIControl_Scene3D_Internal_unidispInitialise(engine, s);
  int err = UnidispAnimation_prepareForAnimation(engine, &s->base);
  if (!err && !FXCore_initialise(&s->core))
    err = 1;
  if (!err) {
    ignoreOom(FXCore_measureInitialise());
    FXCore_setCullMode(s->core, 0);
    s->width = (int32_t)((int64_t)c->width << 16);
    s->height = (int32_t)((int64_t)c->height << 16);
    UIControl_Control *parent = UIControl_Control_getParentControl(c);
    // Inside another 3D panel no scene is made. The node may still be null at this point; the
    // outer panel's addClient fills it in.
    if (parent && parent->client && sceneOf(parent->client))
      s->node = (Scene3D_Node *)c->node3d;
    else
      err = setupSceneModelAndCamera(s, nullptr);
  }
  if (err) {
    // Destroying the base client runs clientDestroy, which also frees s, so s must not be used
    // afterwards. The panel's client pointer is set on success alone and needs no undoing.
    UnidispClient_destroy(&s->base);
    return err;
  }
  c->client = &s->base;
  return 0;
}

UIControl_Scene3D *UIControl_Scene3D_fromControl(UIControl_Control *c) {
  return c ? sceneOf(c->client) : nullptr;
}

void UIControl_Scene3D_setEndCap(S *s, int on, uint32_t colour) {
  if (!s)
    return;
  if (on) {
    // A nested client that has no node yet gets no cap, and the request is not remembered. The
    // mesh itself is built by the next update.
    if (s->endCap || !s->node)
      return;
    s->endCap = Scene3D_createNode(s->node, nullptr, "endcap");
    if (!s->endCap) {
      Error_setIgnoreErrOom();
      return;
    }
    s->endCapChildren = 0;
    s->endCapColour = colour;
    return;
  }
  if (s->endCap) {
    FXCore3D_destroyObj(s->endCap->object);
    Scene3D_destroyNode(s->endCap);
    s->endCap = nullptr;
  }
}

void UIControl_Scene3D_ensureChildrenUpToDate(S *s) {
  if (!s)
    return;
  for (Entry *e = s->children; e; e = e->next) {
    S *nested = sceneOf(e->client);
    // A nested panel without a mesh has nothing of its own to refresh, so just its children are
    // visited. The recursion is needed because a nested client does not draw by itself and relies
    // on the outer drawing to update it.
    if (nested && !e->control->mesh) {
      UIControl_Scene3D_ensureChildrenUpToDate(nested);
      continue;
    }
    ignoreOom(UIControl_Control_updateMesh(e->control));
    if (e->node) {
      // The object is fetched again after the mesh update, as the update may have replaced it; the
      // node would otherwise keep the old pointer.
      FXCore3D_Object *o = (FXCore3D_Object *)UIControl_Control_getObject3D(e->control);
      e->node->object = o;
      e->node->bounds = o ? o->bounds : *BoundingBox3D_getZero();
    }
    if (nested)
      UIControl_Scene3D_ensureChildrenUpToDate(nested);
  }
  // Comes after the loop because the cap is measured from the bounds just set. A new cap starts
  // with a count of 0, so the first child already triggers a build.
  if (s->endCap && childCount(s) != s->endCapChildren)
    buildEndCap(s, childCount(s));
}

void UIControl_Scene3D_setNode(S *s, Scene3D_Node *old, Scene3D_Node *node) {
  if (!s || !node)
    return;
  // old is used for comparison only and must not be dereferenced, since that node no longer
  // exists.
  if (s->scene && s->scene->root == old)
    s->scene->root = node;
  if (s->node == old || !s->node)
    s->node = node;
}
