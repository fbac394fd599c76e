// The vector geometry on a realistic outline (a 2,000-point wavy ring in
// 1/256-pixel units, as the scan converter sees it): building, transforming,
// flattening a 1,000-segment circle, dashing and stroking. Each is timed
// beside a plain floating-point loop over the same points, the floor that
// integer geometry should stay near.
#include <benchmark/benchmark.h>
#include <math.h>

#include <vector>

#include "libraries/rasteriser/dash.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/stroke.h"

namespace {

struct Pt {
  float x, y;
};

// Filled on the first call and shared from then on. The benchmarks call it before their loops, so
// its sines are not timed.
const std::vector<Pt> &ring() {
  static std::vector<Pt> pts;
  if (pts.empty()) {
    for (int i = 0; i < 2000; i++) {
      // The radius swings between 92,000 and 108,000 units, about 359 to 422 pixels, in 24 waves
      // of some 83 points each. Neighbouring points are less than 700 units apart.
      double a = i * 2 * M_PI / 2000, r = 100000 + 8000 * sin(a * 24);
      pts.push_back({(float)(r * cos(a)), (float)(r * sin(a))});
    }
  }
  return pts;
}

// Returns a new path that the caller must destroy. One move and 1,999 lines place the 2,000
// points, cut to whole units, and the close adds the last side.
Wasp_Path *ringPath() {
  Wasp_Path *p = NULL;
  Wasp_Path_create(&p, 0x10000);
  const std::vector<Pt> &pts = ring();
  Wasp_Path_moveTo(p, (int32_t)pts[0].x, (int32_t)pts[0].y);
  for (size_t i = 1; i < pts.size(); i++) Wasp_Path_lineTo(p, (int32_t)pts[i].x, (int32_t)pts[i].y);
  Wasp_Path_close(p);
  return p;
}

// Creating and destroying the path are inside the loop, so its memory handling is part of the
// time.
void BM_Build(benchmark::State &state) {
  const std::vector<Pt> &pts = ring();
  for (auto _ : state) {
    Wasp_Path *p = NULL;
    Wasp_Path_create(&p, 0x10000);
    Wasp_Path_moveTo(p, (int32_t)pts[0].x, (int32_t)pts[0].y);
    for (size_t i = 1; i < pts.size(); i++)
      Wasp_Path_lineTo(p, (int32_t)pts[i].x, (int32_t)pts[i].y);
    Wasp_Path_close(p);
    benchmark::DoNotOptimize(p->end);
    Wasp_Path_destroy(p);
  }
  state.SetItemsProcessed(state.iterations() * pts.size());
}

void BM_Build_FloatFloor(benchmark::State &state) {
  const std::vector<Pt> &pts = ring();
  for (auto _ : state) {
    // Starts empty with no reserve, so regrowth is timed here too, as the path's allocation is in
    // BM_Build.
    std::vector<Pt> out;
    for (const Pt &p : pts) out.push_back(p);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * pts.size());
}

void BM_Transform(benchmark::State &state) {
  Wasp_Path *p = ringPath(), *d = NULL;
  Wasp_Path_create(&d, 0x10000);
  // Room is made once, ahead of the loop, just as the floating-point floor sizes its output
  // beforehand.
  Wasp_Path_ensureSpaceForCopy(d, p);
  // 0xB505 is 46341, and 46341 / 65536 is about 0.7071 in 16.16 fixed point: a turn of 45 degrees,
  // then a shift by (1234, 5678).
  Wasp_Transform t = {0xB505, 0xB505, -0xB505, 0xB505, 1234, 5678};
  for (auto _ : state) {
    Wasp_Path_transform(d, p, &t);
    benchmark::DoNotOptimize(d->data);
  }
  state.SetItemsProcessed(state.iterations() * ring().size());
  Wasp_Path_destroy(p);
  Wasp_Path_destroy(d);
}

void BM_Transform_FloatFloor(benchmark::State &state) {
  const std::vector<Pt> &pts = ring();
  std::vector<Pt> out(pts.size());
  // The same matrix in floating point: the ring's first point, (100000, 0), lands at about (71944,
  // 76388).
  const float a = 0.7071f, b = 0.7071f, c = -0.7071f, d = 0.7071f;
  for (auto _ : state) {
    for (size_t i = 0; i < pts.size(); i++)
      out[i] = {a * pts[i].x + c * pts[i].y + 1234, b * pts[i].x + d * pts[i].y + 5678};
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * pts.size());
}

// Callback for Wasp_Bezier_split: ignores the geometry and bumps the int that the caller passed
// through the void pointer.
int countPoint(const int32_t *, void *n, const int32_t *, const int32_t *) {
  ++*(int *)n;
  return 0;
}

// A circle as four cubics, sized so that flattening gives about 1,000 lines.
const int32_t R = 2600000, K = (int32_t)(R * 0.55228475);
// Each row is start x, y, a zero the floor skips, then two control points and the end. Row one
// runs from (R, 0) by (R, K) and (K, R) to (0, R), where the next row starts.
const int32_t circle[4][9] = {{R, 0, 0, R, K, K, R, 0, R},
                              {0, R, 0, -K, R, -R, K, -R, 0},
                              {-R, 0, 0, -R, -K, -K, -R, 0, -R},
                              {0, -R, 0, K, -R, R, -K, R, 0}};

void BM_FlattenCircle(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) {
    // Reset each round so that n ends as one circle's count, which the counter and the item total
    // below both rely on.
    n = 0;
    for (const int32_t *c : circle) Wasp_Bezier_split(c, countPoint, &n);
    benchmark::DoNotOptimize(n);
  }
  state.counters["segments"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_FlattenCircle_FloatFloor(benchmark::State &state) {
  // De Casteljau evaluation at 256 evenly spaced parameters per cubic.
  std::vector<Pt> out(1024);
  for (auto _ : state) {
    size_t k = 0;
    for (const int32_t *c : circle) {
      // Starts at 1 because t = 0 would repeat the previous cubic's end. At i = 128 the weights
      // are 0.125, 0.375, 0.375 and 0.125. Four cubics of 256 points fill out exactly.
      for (int i = 1; i <= 256; i++) {
        float t = i / 256.0f, u = 1 - t;
        float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        out[k++] = {w0 * c[0] + w1 * c[3] + w2 * c[5] + w3 * c[7],
                    w0 * c[1] + w1 * c[4] + w2 * c[6] + w3 * c[8]};
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}

// 3000 units drawn, 1500 skipped; -1 ends the list. The floor below wraps after two entries and so
// never reads the -1.
const int32_t dashes[] = {3000, 1500, -1};

void BM_Dash(benchmark::State &state) {
  Wasp_Path *p = ringPath(), *d = NULL;
  Wasp_Path_create(&d, 0x10000);
  for (auto _ : state) {
    // The same path object is emptied and reused, so creating it stays outside the time.
    Wasp_Path_clear(d);
    Wasp_Path_dash(NULL, p, d, Wasp_Transform_getId(), dashes, 0x10000);
    benchmark::DoNotOptimize(d->end);
  }
  state.SetItemsProcessed(state.iterations() * ring().size());
  Wasp_Path_destroy(p);
  Wasp_Path_destroy(d);
}

void BM_Dash_FloatFloor(benchmark::State &state) {
  // Walk each segment through the same pattern, emitting the dash ends.
  const std::vector<Pt> &pts = ring();
  std::vector<Pt> out;
  for (auto _ : state) {
    out.clear();
    float left = dashes[0];
    int entry = 0;
    for (size_t i = 0; i < pts.size(); i++) {
      Pt a = pts[i], b = pts[(i + 1) % pts.size()];
      float dx = b.x - a.x, dy = b.y - a.y, len = sqrtf(dx * dx + dy * dy), at = 0;
      // left is what remains of the current dash or gap and carries over between sides. With a
      // side of 600 and left at 200, a point goes out at 200, left becomes 1500, and the 400 units
      // remaining bring it to 1100. Using <= keeps left above zero afterwards, so a side of no
      // length never reaches the division.
      while (left <= len - at) {
        at += left;
        out.push_back({a.x + dx * at / len, a.y + dy * at / len});
        entry = (entry + 1) % 2;
        left = dashes[entry];
      }
      left -= len - at;
      out.push_back(b);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * pts.size());
}

void BM_Stroke(benchmark::State &state) {
  Wasp_Path *p = ringPath(), *d = NULL;
  Wasp_Path_create(&d, 0x10000);
  // The join comes from the registered Arg. The width of 1024 is four pixels, matching the 512
  // half-width in the floor.
  Wasp_Stroke r = {WASP_STROKE_FLAGS(state.range(0), 0, 0), 1024, 4096, 0, 0, NULL};
  for (auto _ : state) {
    Wasp_Path_clear(d);
    Wasp_Path_stroke(NULL, p, d, Wasp_Transform_getId(), &r, 0x10000, NULL);
    benchmark::DoNotOptimize(d->end);
  }
  state.SetItemsProcessed(state.iterations() * ring().size());
  Wasp_Path_destroy(p);
  Wasp_Path_destroy(d);
}

void BM_Stroke_FloatFloor(benchmark::State &state) {
  // Offset every segment by its half-width normal and add a mitre point.
  const std::vector<Pt> &pts = ring();
  std::vector<Pt> out(pts.size() * 6);
  for (auto _ : state) {
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); i++) {
      Pt a = pts[i], b = pts[(i + 1) % pts.size()];
      // Scales the side's vector to 512 long: for (300, 400), s is 1.024 and the normal (409.6,
      // -307.2). Neighbouring points must differ, or this divides by zero.
      float dx = b.x - a.x, dy = b.y - a.y, s = 512 / sqrtf(dx * dx + dy * dy);
      float nx = dy * s, ny = -dx * s;
      out[k++] = {a.x + nx, a.y + ny};
      out[k++] = {b.x + nx, b.y + ny};
      out[k++] = {b.x - nx, b.y - ny};
      out[k++] = {a.x - nx, a.y - ny};
      // A fixed factor stands in for the mitre, so no angle between sides is worked out. Six
      // points a side must match the size of out.
      out[k++] = {b.x + nx * 1.4f, b.y + ny * 1.4f};
      out[k++] = {b.x, b.y};
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * pts.size());
}

} // namespace

BENCHMARK(BM_Build);
BENCHMARK(BM_Build_FloatFloor);
BENCHMARK(BM_Transform);
BENCHMARK(BM_Transform_FloatFloor);
BENCHMARK(BM_FlattenCircle);
BENCHMARK(BM_FlattenCircle_FloatFloor);
BENCHMARK(BM_Dash);
BENCHMARK(BM_Dash_FloatFloor);
BENCHMARK(BM_Stroke)->Arg(Wasp_Stroke_Join_Bevel)->Arg(Wasp_Stroke_Join_Mitre)->Arg(Wasp_Stroke_Join_Round);
BENCHMARK(BM_Stroke_FloatFloor);
