// Separable convolution through per-level lookup tables, and the diamond
// smear that grows an alpha shape before it is blurred.
#include "libraries/pixelcores/convolve.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Half kernels in 16.16, centre first. Counting the outer taps twice, they total about 4.0:
// sharpen is 6.0 − 2 × 1.0. The factor 4 gives the sums two fraction bits, which toLevel removes.
const int32_t blur[] = {0x15555, 0xFCD6, 0x587E};
const int32_t blur11[] = {0xAAAA, 0x9E06, 0x7E6B, 0x5555, 0x2C3F, 0x0CA4};
const int32_t box11[] = {0x5D17, 0x5D17, 0x5D17, 0x5D17, 0x5D17, 0x5D17};
const int32_t sharpen[] = {0x60000, -0x10000};
// The position in this array is the index callers pass for a standard kernel.
struct Standard {
  const int32_t *c;
  int n;
} const standards[4] = {{blur, 3}, {blur11, 6}, {box11, 6}, {sharpen, 2}};

// Replicated pixels on each side of a buffered line.
inline int padOf(const Convolve *c) { return 3 * c->stages - 1; }

// The filtered value L of the buffered pixel at index x of levels (one int
// per pixel, already the table index).
template <typename Level>
inline int32_t filtered(const Convolve *c, Level level, int32_t x) {
  // Each table word packs three 10-bit products, for distances 3t, 3t + 1 and 3t + 2, so one stage
  // reaches 2 pixels and two stages reach 5. Distance 0 is looked up twice, on the left and on the
  // right, which is why Convolve_set stores half the centre coefficient. Starting at −bias takes
  // back the offsets that kept the fields non-negative.
  int32_t L = -c->bias;
  for (int t = 0; t < c->stages; t++)
    for (int i = 0; i < 3; i++) {
      int32_t d = 3 * t + i, shift = 10 * i;
      L += (int32_t)((c->table[t][level(x - d)] >> shift) & 0x3FF);
      L += (int32_t)((c->table[t][level(x + d)] >> shift) & 0x3FF);
    }
  return L;
}

inline uint32_t toLevel(int32_t L) { return L < 0 ? 0 : L >= 1024 ? 255 : (uint32_t)(L >> 2); }

// Grows the work buffer to bytes; 1 when out of memory.
int reserve(Convolve *c, size_t bytes) {
  // The buffer only grows, and pointer and capacity change together after success, so a failed
  // call leaves the object usable at its former size.
  if (c->workCapacity >= bytes) return 0;
  uint8_t *w = (uint8_t *)Pal_Mem_realloc(c->work, bytes);
  if (w == nullptr) return Error_OutOfMemory;
  c->work = w;
  c->workCapacity = bytes;
  return 0;
}

} // namespace

int Convolve_set(Convolve *convolve, const int32_t *coefficients, int n) {
  if (convolve == nullptr || coefficients == nullptr || n < 1 || n > 6) return 8;
  int32_t c[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; i++) c[i] = coefficients[i];
  convolve->stages = n <= 3 ? 1 : 2;
  convolve->bias = 0;
  for (int t = 0; t < convolve->stages; t++) {
    // Only stage 0 holds the centre, so only its first coefficient is halved. That also keeps it
    // in range: sharpen's 6.0 becomes 3.0, and 255 × 3 = 765 fits 10 bits.
    int32_t a = t == 0 ? c[0] >> 1 : c[3], b = c[3 * t + 1], d = c[3 * t + 2];
    int32_t offA = a < 0 ? (-a) >> 8 : 0, offD = d < 0 ? (-d) >> 8 : 0;
    // A negative coefficient gets an offset large enough to lift its product at level 255 to zero
    // or more, as the fields are unsigned. The middle field gets one more than bias takes back, so
    // each stage adds 2 to the sum, half of toLevel's divisor. For sharpen's −1.0, offB is 257 and
    // offB2 is 256; level 100 is stored as 257 − 100 = 157.
    int32_t offB = b < 0 ? -((b - 1) >> 8) : 1, offB2 = b < 0 ? ~((b - 1) >> 8) : 0;
    convolve->bias += 2 * (offA + offB2 + offD);
    for (int32_t k = 0; k < 256; k++) {
      auto field = [&](int32_t coefficient, int32_t offset) {
        // Adding 0x8000 rounds the product to the nearest integer. The mask cuts anything above 10
        // bits, so offset plus product has to stay within 0–1023 for the entry to be right.
        int64_t v = offset + (((int64_t)k * coefficient + 0x8000) >> 16);
        return (uint32_t)v & 0x3FF;
      };
      convolve->table[t][k] = field(a, offA) | field(b, offB) << 10 | field(d, offD) << 20;
    }
  }
  // Clears what an earlier two-stage kernel may have left; filtered does not read this table while
  // stages is 1.
  if (convolve->stages == 1) memset(convolve->table[1], 0, sizeof convolve->table[1]);
  return 0;
}

int Convolve_setStandard(Convolve *convolve, int index) {
  if (convolve == nullptr || index < 0 || index > 3) return 8;
  return Convolve_set(convolve, standards[index].c, standards[index].n);
}

int Convolve_create(const int32_t *coefficients, int n, Convolve **out) {
  if (out == nullptr) return 8;
  *out = nullptr;
  if (coefficients == nullptr || n < 1 || n > 6) return 8;
  // Zeroed memory makes workCapacity 0, so the first filtering call allocates the buffer.
  Convolve *c = (Convolve *)Pal_Mem_calloc(1, sizeof(Convolve));
  if (c == nullptr) return Error_OutOfMemory;
  // The result can be ignored because the same argument checks have just passed.
  Convolve_set(c, coefficients, n);
  *out = c;
  return 0;
}

int Convolve_createStandard(int index, Convolve **out) {
  if (out == nullptr) return 8;
  *out = nullptr;
  if (index < 0 || index > 3) return 8;
  return Convolve_create(standards[index].c, standards[index].n, out);
}

// Matches the coefficient count of each kernel, centre included, and so is one more than its
// farthest tap. Indices outside the table also get 3.
int Convolve_getStandardRadius(int index) {
  switch (index) {
  case 1:
  case 2: return 6;
  case 3: return 2;
  default: return 3;
  }
}

void Convolve_destroy(Convolve *convolve) {
  if (convolve == nullptr) return;
  Pal_Mem_free(convolve->work);
  Pal_Mem_free(convolve);
}

void Convolve_g8(const Convolve *c, const uint8_t *source, uint8_t *destination, int32_t count,
                 ptrdiff_t step, uint8_t *buffer) {
  if (count < 1) return;
  const int p = padOf(c);
  // The whole line is copied before anything is written, which is what allows source and
  // destination to be the same. The end pixels are then repeated p times, so taps beyond the edge
  // read the edge value instead of darkening it.
  for (int32_t i = 0; i < count; i++) buffer[p + i] = source[i * step];
  memset(buffer, buffer[p], (size_t)p);
  memset(buffer + p + count, buffer[p + count - 1], (size_t)p);
  auto level = [&](int32_t x) { return buffer[p + x]; };
  for (int32_t x = 0; x < count; x++) destination[x * step] = (uint8_t)toLevel(filtered(c, level, x));
}

void Convolve_b5g6r5(const Convolve *c, const uint8_t *source, uint8_t *destination,
                     int32_t count, ptrdiff_t step, uint8_t *buffer) {
  if (count < 1) return;
  const int p = padOf(c);
  uint16_t *line = (uint16_t *)(void *)buffer;
  // step is in bytes, and memcpy moves the pixel without requiring source to be 16-bit aligned.
  for (int32_t i = 0; i < count; i++) memcpy(&line[p + i], source + i * step, 2);
  for (int i = 0; i < p; i++) line[i] = line[p], line[p + count + i] = line[p + count - 1];
  for (int32_t x = 0; x < count; x++) {
    // The tables have 256 levels, so channels are widened to 8 bits for the lookup and narrowed
    // again afterwards.
    auto red = [&](int32_t i) { return (uint32_t)(line[p + i] >> 11) << 3; };
    auto green = [&](int32_t i) { return (uint32_t)((line[p + i] >> 5) & 63) << 2; };
    auto blue = [&](int32_t i) { return (uint32_t)(line[p + i] & 31) << 3; };
    uint32_t r = toLevel(filtered(c, red, x)) >> 3, g = toLevel(filtered(c, green, x)) >> 2,
             b = toLevel(filtered(c, blue, x)) >> 3;
    uint16_t v = (uint16_t)(r << 11 | g << 5 | b);
    memcpy(destination + x * step, &v, 2);
  }
}

// Masks of one column: bit d set when the source pixel at vertical distance
// d (0–7, above or below) is non-zero.
void Smear_g8_pass1(const uint8_t *source, uint8_t *destination, int32_t count,
                    ptrdiff_t sourceStep, ptrdiff_t destinationStep) {
  for (int32_t y = 0; y < count; y++) {
    uint32_t m = 0;
    for (int32_t d = 0; d < 8; d++) {
      // Neighbours beyond the ends count as empty. Source and destination must differ, since up to
      // seven entries above y have already been overwritten with masks.
      bool set = (y - d >= 0 && source[(y - d) * sourceStep] != 0) ||
                 (y + d < count && source[(y + d) * sourceStep] != 0);
      if (set) m |= 1u << d;
    }
    destination[y * destinationStep] = (uint8_t)m;
  }
}

// One row of the dilation: pixel x is 255 when a non-zero source pixel lies
// within the distances of distanceMask (horizontal plus vertical), else 0;
// written at buffer + pad with pad end values on each side. With a source
// row, pixels whose source value exceeds haloLevel become 0.
void Smear_g8_subtract(const uint8_t *masks, uint8_t *buffer, int32_t width, int32_t pad,
                       uint32_t distanceMask, const uint8_t *sourceRow, int32_t haloLevel) {
  for (int32_t x = 0; x < width; x++) {
    uint32_t m = masks[x];
    // Shifting a column's mask by dx turns vertical distance into horizontal plus vertical
    // distance. A pixel 1 across and 1 down sets bit 2, inside a mask of 7 for radius 2; 1 across
    // and 2 down sets bit 3, outside it.
    for (int32_t dx = 1; dx < 8; dx++) {
      if (x - dx >= 0) m |= (uint32_t)masks[x - dx] << dx;
      if (x + dx < width) m |= (uint32_t)masks[x + dx] << dx;
    }
    uint8_t v = (m & distanceMask) ? 255 : 0;
    if (sourceRow != nullptr && sourceRow[x] > haloLevel) v = 0;
    buffer[pad + x] = v;
  }
  // The padding copies the first and last results, so width must be at least 1.
  memset(buffer, buffer[pad], (size_t)pad);
  memset(buffer + pad + width, buffer[pad + width - 1], (size_t)pad);
}

void Smear_g8_pass2(const uint8_t *masks, uint8_t *buffer, int32_t width, int32_t pad,
                    uint32_t distanceMask) {
  Smear_g8_subtract(masks, buffer, width, pad, distanceMask, nullptr, 255);
}

int Convolve_bitmap(Convolve *convolve, const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  return Convolve_smearedBitmap(convolve, source, destination, 0, 0);
}

int Convolve_smearedBitmap(Convolve *convolve, const Wasp_Bitmap *source,
                           Wasp_Bitmap *destination, int smear, int haloLevel) {
  if (convolve == nullptr || source == nullptr || destination == nullptr) return 16;
  if (source->width != destination->width || source->height != destination->height ||
      source->format != destination->format)
    return 8;
  const int format = source->format;
  if (format != Pixel_Format_g8 && format != Pixel_Format_b5g6r5) return 0;
  const int32_t w = source->width, h = source->height;
  const size_t size = format == Pixel_Format_g8 ? 1 : 2, longest = (size_t)(w > h ? w : h);
  const int p = padOf(convolve);
  const bool smeared = smear > 0 && format == Pixel_Format_g8;
  // The masks are written over the destination while the source is read.
  if (smeared && source->pixels == destination->pixels) return 8;
  // Plain: one padded line. Smeared: also a row of masks.
  size_t bytes = smeared ? 2 * (16 + longest) : size * (2 * (size_t)p + longest);
  // The smeared size holds two areas of 16 + longest bytes: masks, and a row with 8 bytes of
  // padding on each side. Convolve_g8 needs at most longest + 10, so either area can serve as its
  // line buffer. The work pointer is read only after this call because growing may move the block.
  int err = reserve(convolve, bytes);
  if (err) return err;
  uint8_t *work = convolve->work;
  auto line = format == Pixel_Format_g8 ? Convolve_g8 : Convolve_b5g6r5;
  if (!smeared) {
    for (int32_t y = 0; y < h; y++)
      line(convolve, Wasp_Bitmap_pixelAt(source, 0, y), Wasp_Bitmap_pixelAt(destination, 0, y), w,
           (ptrdiff_t)size, work);
  } else {
    int32_t s = smear > 7 ? 7 : smear;
    // Sets bits 0 to s: a radius of 2 gives 7, and 7 gives 255.
    uint32_t distanceMask = (2u << s) - 1;
    // All columns are finished before any row starts, because a row's masks already contain its
    // vertical neighbours.
    for (int32_t x = 0; x < w; x++)
      Smear_g8_pass1(Wasp_Bitmap_pixelAt(source, x, 0), Wasp_Bitmap_pixelAt(destination, x, 0), h,
                     source->stride, destination->stride);
    uint8_t *masks = work, *row = work + 16 + longest;
    const int32_t pad = 8;
    for (int32_t y = 0; y < h; y++) {
      uint8_t *d = Wasp_Bitmap_pixelAt(destination, 0, y);
      // The masks are taken out of the destination row before its filtered pixels replace them.
      memcpy(masks, d, (size_t)w);
      Smear_g8_subtract(masks, row, w, pad, distanceMask,
                        haloLevel != 255 ? Wasp_Bitmap_pixelAt(source, 0, y) : nullptr,
                        haloLevel);
      // The grown row, end values beyond it, filtered into the destination.
      uint8_t *lineBuffer = masks; // free again: the masks of this row are used
      Convolve_g8(convolve, row + pad, d, w, 1, lineBuffer);
    }
  }
  // Both paths leave row-filtered pixels in the destination, so the vertical pass works there in
  // place, using the stride as its step.
  for (int32_t x = 0; x < w; x++) {
    uint8_t *column = Wasp_Bitmap_pixelAt(destination, x, 0);
    line(convolve, column, column, h, destination->stride, work);
  }
  return 0;
}
