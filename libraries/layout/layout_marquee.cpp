// Marquees as layout makes them; see layout_marquee.h.
#include "libraries/layout/layout_marquee.h"

#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"

Layout_Marquee *Layout_Marquee_get(const Layout_Container *c) {
  if (c == nullptr || c->kind != Layout_Container_Objects || c->aux == nullptr) return nullptr;
  Layout_Marquee *m = (Layout_Marquee *)c->aux;
  // Containers of this kind may carry another sort of aux block, so the tag decides whether the
  // cast holds.
  return m->tag == Layout_Marquee_Tag ? m : nullptr;
}

void Layout_Marquee_moveContent(Layout_Container *c, int32_t dx, int32_t dy) {
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
    Edr_Layout_StaticObject_moveByOffset(o, dx, dy);
}

namespace {

int horizontal(const Layout_Marquee *m) { return m->direction == Layout_Marquee_Left || m->direction == Layout_Marquee_Right; }

} // namespace

// The content moves are relative, so this expects content still at its laid-out position; a second
// call would shift it again.
void Layout_Marquee_initialise(Layout_Container *c, int32_t w, int32_t h) {
  Layout_Marquee *m = Layout_Marquee_get(c);
  if (m == nullptr) return;
  int32_t W = c->box.x1 - c->box.x0, H = c->box.y1 - c->box.y0;
  m->count = 0;
  if (m->delay < 60) m->delay = 60;
  uint64_t amount = (uint32_t)m->amount & 0xFFFF;
  // Multiplies by 65536/96 in fixed point, turning pixels into document units: 6 gives 4096. The
  // product needs all 64 unsigned bits.
  int32_t s = (int32_t)((amount * 0xAAAAAAAB0000ull) >> 38);
  if (s > 0) {
    int hz = horizontal(m);
    int64_t n;
    switch (m->behaviour) {
    case Layout_Marquee_Alternate: {
      int64_t travel = hz ? (int64_t)W - w : (int64_t)H - h;
      // Content larger than the box gives a negative difference; its size is the distance to
      // bounce over.
      if (travel < 0) travel = -travel;
      n = travel / s;
      m->step = -s;
      m->stepsPerPass = (int32_t)(n - 1);
      m->totalSteps = (int32_t)(n * m->loop);
      break;
    }
    case Layout_Marquee_Slide:
      n = (hz ? W : H) / s;
      m->step = s;
      m->stepsPerPass = (int32_t)n;
      // A slide runs one pass, whatever loop says.
      m->totalSteps = (int32_t)n;
      break;
    default:
      // A pass runs from wholly outside one edge to wholly outside the other: (65536 + 196608) /
      // 4096 = 64 steps, 128 in total for loop 2.
      n = ((int64_t)(hz ? w : h) + (hz ? W : H)) / s;
      m->step = s;
      m->stepsPerPass = (int32_t)n;
      m->totalSteps = (int32_t)(n * m->loop);
      break;
    }
  } else {
    m->step = 0;
    m->stepsPerPass = 0;
    m->count = 1;
    m->totalSteps = 1;
  }
  int alt = m->behaviour == Layout_Marquee_Alternate;
  switch (m->direction) {
  case Layout_Marquee_Left:
    // With W 1000 and w 300, alternating content starts flush right at 700, other content just out
    // of sight at 1000.
    Layout_Marquee_moveContent(c, alt ? W - w : W, 0);
    break;
  case Layout_Marquee_Right:
    Layout_Marquee_moveContent(c, alt ? 0 : -w, 0);
    break;
  case Layout_Marquee_Up:
    Layout_Marquee_moveContent(c, 0, alt ? h - H : -H);
    break;
  default:
    Layout_Marquee_moveContent(c, 0, alt ? 0 : h);
    break;
  }
}

// Run this after Layout_Marquee_initialise, which would reset the count and move the content
// again.
void Layout_Marquee_preserve(Layout_Container *newChain, Layout_Container *oldChain) {
  for (Layout_Container *n = newChain; n != nullptr; n = n->next) {
    Layout_Marquee *nm = Layout_Marquee_get(n);
    Edr_Layout_StaticObject *nf = (Edr_Layout_StaticObject *)n->content;
    if (nm == nullptr || nf == nullptr) continue;
    for (Layout_Container *o = oldChain; o != nullptr; o = o->next) {
      Layout_Marquee *om = Layout_Marquee_get(o);
      Edr_Layout_StaticObject *of = (Edr_Layout_StaticObject *)o->content;
      // The source of the first object identifies a marquee across layouts, so empty ones are
      // skipped.
      if (om == nullptr || of == nullptr || of->source != nf->source) continue;
      if (om->count != 0) {
        nm->count = om->count;
        nm->step = om->step;
        // Only the scrolling axis is carried over; the other keeps its new layout position.
        if (horizontal(nm))
          Layout_Marquee_moveContent(n, of->dx - nf->dx, 0);
        else
          Layout_Marquee_moveContent(n, 0, of->dy - nf->dy);
      }
      break;
    }
  }
}
