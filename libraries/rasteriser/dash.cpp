/*
 * Runs a path through a table of element handlers that share one DashState, and turns it into pen
 * steps on the out path. Curves are transformed and split into lines first, so lines and curves
 * alike go through spewDashes, which spends the current pattern entry along each segment. What is
 * left of the entry stays in the state, so a dash goes on round a corner. A move has to come
 * before other elements, as it sets the current point and loads the first entry.
 */
#include "libraries/rasteriser/dash.h"

#include "libraries/platform/error.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"

namespace {

struct DashState {
  const int32_t *pattern;
  const int32_t *next;
  int32_t scale;
  int64_t remaining; // 16 fractional bits
  int phase;         // 0 on, 1 off
  Point current;
  int firstPhase;
  int firstRecorded;
  Point firstEnd;
  Wasp_Path *out;
  const Wasp_Transform *t;
  // A move does not reset this, so the cap counts over the whole path and not over one subpath.
  uint32_t entries; // entries used so far, against the dash cap
  int solid;        // draw the rest of the path undashed
};

Point mapped(const DashState *s, const int32_t *p) {
  Point q;
  return *Wasp_Transform_transformPoint(&q, {p[0], p[1]}, s->t);
}

// One pen step of distance towards t.
int line(DashState *s, Point t, int64_t distance) {
  if (distance <= 0) return 0;
  Point p;
  Point_project(&p, s->current, t, Wasp_wrap64(distance));
  s->current = p;
  if (!s->firstRecorded) {
    s->firstRecorded = 1;
    s->firstPhase = s->phase;
    s->firstEnd = p;
  }
  return s->phase == 0 ? Wasp_Path_lineTo(s->out, p.x, p.y) : Wasp_Path_moveTo(s->out, p.x, p.y);
}

int spewDashes(DashState *s, Point t) {
  if (s->solid) {
    s->current = t;
    return Wasp_Path_lineTo(s->out, t.x, t.y);
  }
  int64_t L = Wasp_Length(s->current.x, s->current.y, t.x, t.y);
  if (L <= 0) return 0;
  for (;;) {
    // Only whole units are walked and the fraction goes into the next entry, so rounding does not
    // build up. With pattern 3, 2 and scale 1.5 (0x18000) the first dash takes 4 of its 4.5 units,
    // the gap 3 of 2 × 1.5 + 0.5 = 3.5, and the next dash all of 4.5 + 0.5 = 5.
    int64_t b = s->remaining >> 16;
    if (b > L) break;
    int error = line(s, t, b);
    if (error) return error;
    L -= b;
    int32_t entry = *s->next++;
    if (entry < 0) {
      s->next = s->pattern;
      entry = *s->next++;
    }
    // The phase turns over per entry, not per round, so a pattern of three entries starts its
    // second round skipped.
    s->phase ^= 1;
    s->remaining = (s->remaining & 0xFFFF) + (int64_t)entry * s->scale;
    if (++s->entries > 2u * Wasp_Dash_MaxDashes) {
      // Far too many dashes for any display: the rest is drawn solid, on
      // from the current point.
      s->solid = 1;
      error = s->phase == 0 ? 0 : Wasp_Path_moveTo(s->out, s->current.x, s->current.y);
      return error ? error : spewDashes(s, t);
    }
    if (L <= 0) return 0;
  }
  int error = line(s, t, L);
  s->remaining -= L << 16;
  return error;
}

int Wasp_Dash_move(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  DashState *s = (DashState *)context;
  s->current = mapped(s, points);
  s->phase = 0;
  s->firstRecorded = 0;
  s->next = s->pattern + 1;
  s->remaining = (int64_t)s->pattern[0] * s->scale;
  return Wasp_Path_moveTo(s->out, s->current.x, s->current.y);
}

int Wasp_Dash_gap(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  DashState *s = (DashState *)context;
  s->current = mapped(s, points);
  return Wasp_Path_moveTo(s->out, s->current.x, s->current.y);
}

int Wasp_Dash_line(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  DashState *s = (DashState *)context;
  return spewDashes(s, mapped(s, points));
}

// Gets points that are already transformed, because the curve is mapped before it is split;
// mapping them here would apply the transform twice.
int Wasp_Dash_bezierLine(const int32_t *point, void *context, const int32_t *, const int32_t *) {
  return spewDashes((DashState *)context, {point[0], point[1]});
}

int Wasp_Dash_quadratic(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  DashState *s = (DashState *)context;
  int32_t curve[7];
  // The curve starts at the point stored before this element, so the transform reads from three
  // words back.
  Wasp_Quadratic_transform(curve, points - 3, s->t);
  return Wasp_Quadratic_split(curve, Wasp_Dash_bezierLine, s);
}

int Wasp_Dash_bezier(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  DashState *s = (DashState *)context;
  int32_t curve[9];
  Wasp_Bezier_transform(curve, points - 3, s->t);
  return Wasp_Bezier_split(curve, Wasp_Dash_bezierLine, s);
}

int Wasp_Dash_close(const int32_t *, void *context, const int32_t *current, const int32_t *start) {
  DashState *s = (DashState *)context;
  if (current && start && (current[0] != start[0] || current[1] != start[1])) {
    int error = spewDashes(s, mapped(s, start));
    if (error) return error;
  }
  if (s->solid) return Wasp_Path_close(s->out);
  // A subpath that began drawn and ends drawn gets one more line, to the end of its first pen
  // step, which joins both dashes round the start point.
  if (s->firstRecorded && s->phase == 0 && s->firstPhase == 0)
    return Wasp_Path_lineTo(s->out, s->firstEnd.x, s->firstEnd.y);
  return 0;
}

int Wasp_Dash_open(const int32_t *, void *, const int32_t *, const int32_t *) { return 0; }

const Wasp_Path_ElementFn dash_funcs[16] = {
    Wasp_Dash_open,                  // 0 end with a subpath open
    Wasp_Dash_gap,                   // 1
    Wasp_Path_processElementsBadTag, // 2
    Wasp_Path_processElementsBadTag, // 3
    Wasp_Dash_close,                 // 4
    Wasp_Dash_line,                  // 5
    Wasp_Dash_quadratic,             // 6
    Wasp_Dash_bezier,                // 7
    Wasp_Path_processElementsBadTag, // 8
    Wasp_Dash_move,                  // 9
    Wasp_Path_processElementsBadTag, // 10
    Wasp_Path_processElementsBadTag, // 11
    Wasp_Path_processElementsBadTag, // 12
    Wasp_Path_processElementsBadTag, // 13
    Wasp_Path_processElementsBadTag, // 14
    Wasp_Path_processElementsBadTag, // 15
};

} // namespace

int Wasp_Path_dash(void *, const Wasp_Path *path, Wasp_Path *out, const Wasp_Transform *transform,
                   const int32_t *pattern, int32_t dashScale) {
  if (pattern[0] <= 0) return 0;
  DashState s = {};
  s.pattern = pattern;
  s.next = pattern + 1;
  s.scale = dashScale;
  s.out = out;
  s.t = transform;
  // A pattern whose period covers less than one unit makes no progress.
  int64_t period = 0;
  for (const int32_t *e = pattern; *e >= 0 && period < ((int64_t)1 << 40); e++) period += *e;
  // The sum may pass 2^40, so its product with the scale needs 128 bits. A period of 3 at scale
  // 0x4000 is 0.75 unit, which shifts down to 0 and is drawn solid, as is a scale of 0 or less.
  if (((__int128)period * dashScale) >> 16 < 1) s.solid = 1;
  return Wasp_Path_processElements(path, dash_funcs, &s);
}
