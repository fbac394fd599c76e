// Function evaluation. Every call reads the dictionary again; only the
// decoded samples of sampled functions are kept between evaluations (per
// file, keyed by the stream's object and place in the file), since a colour
// space's tint transform is evaluated for every colour it paints.
#include "libraries/pdf/pdf_function.h"

#include <string.h>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"

namespace {

// The lower limit is tested first, so a reversed pair (low above high) gives high for every x.
float clampTo(float x, float low, float high) {
  if (x < low) x = low;
  if (x > high) x = high;
  return x;
}

// Only resets the pair and frees nothing; an array already allocated must be freed before this is
// called.
void clearOutputs(int32_t *outputCount, float **outputs) {
  *outputCount = 0;
  *outputs = nullptr;
}

// The entry as an array of exactly n numbers; a missing entry is 5984 when
// required, else *present is 0.
int floatsOf(PDFFile *pdf, PDFObject *fn, int32_t key, int32_t n, float *to, int required, int *present) {
  PDFObject *v = nullptr;
  if (present != nullptr) *present = 0;
  int err = PDFLookup_Dictionary(pdf, key, fn, &v);
  if (err != 0) return err;
  // A missing optional entry leaves to untouched. Callers rely on this: they fill in the default
  // values first and let the entry overwrite them.
  if (v == nullptr) return required ? PDF_Error_BadFunction : 0;
  if ((err = PDFLookup_Array_AsFloats(pdf, v, n, to)) != 0) return err;
  // Set only after the numbers were read, so a caller that sees 1 can use the whole array.
  if (present != nullptr) *present = 1;
  return 0;
}

// The length of an array entry; a missing entry is 5984.
int lengthOf(PDFFile *pdf, PDFObject *fn, int32_t key, int32_t *n) {
  PDFObject *v = nullptr;
  *n = 0;
  int err = PDFLookup_Dictionary(pdf, key, fn, &v);
  if (err != 0) return err;
  if (v == nullptr) return PDF_Error_BadFunction;
  // Checked before the length is taken, so a number or name in place of the array gives its own
  // error and not a length.
  if (v->kind != PDFObject_Array) return PDF_Error_NotArray;
  return PDFObject_Length(pdf, v, n);
}

// Allocates at least one element, so a null result can only mean that memory ran out. The array
// belongs to the caller; evaluate frees it when a later step fails.
int allocOutputs(int32_t n, float **outputs) {
  *outputs = (float *)Pal_Mem_calloc((size_t)(n > 0 ? n : 1), sizeof(float));
  return *outputs == nullptr ? Error_OutOfMemory : 0;
}

// The caller's inputs; a function reading more than it was given sees 0.
struct Inputs {
  int32_t count;
  const float *values;
  // The 0 for an absent input is still clamped by the evaluators: with a domain of 0.2 to 1 it
  // becomes 0.2.
  float at(int32_t i) const { return i < count && values != nullptr ? values[i] : 0.0f; }
};

int evaluate(PDFFile *pdf, PDFObject *fn, int32_t inputCount, const float *inputs, int32_t *outputCount,
             float **outputs, int depth);

// Exponential interpolation of one input: each output is C0 + x^N * (C1 - C0). The length of /C0
// sets the number of outputs, 1 without it, and /C1 and /Range are read to that size.
int type2(PDFFile *pdf, PDFObject *fn, const Inputs &inputs, int32_t *outputCount, float **outputs) {
  float domain[2];
  int err = floatsOf(pdf, fn, PDFName_Domain, 2, domain, 1, nullptr);
  if (err != 0) return err;
  int32_t n = 1;
  PDFObject *c0 = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_C0, fn, &c0)) != 0) return err;
  if (c0 != nullptr && (err = PDFObject_Length(pdf, c0, &n)) != 0) return err;
  // Must come before the fixed arrays below are filled, since n comes from the file.
  if (n < 1 || n > PDFFunction_MaxDimensions) return PDF_Error_BadFunction;
  float from[PDFFunction_MaxDimensions], to[PDFFunction_MaxDimensions], range[2 * PDFFunction_MaxDimensions];
  // Defaults for absent /C0 and /C1: the function then runs from 0 to 1.
  for (int32_t j = 0; j < n; j++) {
    from[j] = 0;
    to[j] = 1;
  }
  int hasRange = 0;
  if ((err = floatsOf(pdf, fn, PDFName_C0, n, from, 0, nullptr)) != 0 ||
      (err = floatsOf(pdf, fn, PDFName_C1, n, to, 0, nullptr)) != 0 ||
      (err = floatsOf(pdf, fn, PDFName_Range, 2 * n, range, 0, &hasRange)) != 0)
    return err;
  PDFObject *nObj = nullptr;
  float exponent = 0;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_N, fn, &nObj)) != 0 ||
      (err = PDFInterpret_Number_float(pdf, nObj, &exponent)) != 0)
    return err;
  // Clamped before the power is taken, so the exponent applies to a value inside the domain and
  // not to the raw input.
  float x = clampTo(inputs.at(0), domain[0], domain[1]);
  if ((err = allocOutputs(n, outputs)) != 0) return err;
  double power = Pal_pow((double)x, (double)exponent);
  for (int32_t j = 0; j < n; j++) {
    // With C0 = 0.2, C1 = 1, N = 2 and x = 0.5, power is 0.25 and the output 0.2 + 0.25 * 0.8 =
    // 0.4. Clamping applies only when /Range was present; range is unset otherwise.
    float v = (float)(from[j] + power * (to[j] - from[j]));
    (*outputs)[j] = hasRange ? clampTo(v, range[2 * j], range[2 * j + 1]) : v;
  }
  *outputCount = n;
  return 0;
}

// Stitches k functions of one input together: picks the subdomain holding x, maps x onto that
// function's /Encode pair and returns that function's outputs as its own.
int type3(PDFFile *pdf, PDFObject *fn, const Inputs &inputs, int32_t *outputCount, float **outputs, int depth) {
  // Sub-functions come from the file and may lead back to this one; the depth limit turns such a
  // loop into an error before anything is allocated. Only this type recurses, so only it checks.
  if (depth >= PDFFunction_MaxDepth) return PDF_Error_BadFunction;
  float domain[2];
  int err = floatsOf(pdf, fn, PDFName_Domain, 2, domain, 1, nullptr);
  int32_t k = 0, boundsLength = 0, encodeLength = 0;
  if (err == 0) err = lengthOf(pdf, fn, PDFName_Functions, &k);
  if (err == 0) err = lengthOf(pdf, fn, PDFName_Bounds, &boundsLength);
  if (err == 0) err = lengthOf(pdf, fn, PDFName_Encode, &encodeLength);
  if (err != 0) return err;
  // k functions need k - 1 inner bounds and k encode pairs. With k = 1 the /Bounds array may be
  // empty but must still be there, as lengthOf rejects a missing one.
  if (k < 1 || boundsLength < k - 1 || encodeLength < 2 * k) return PDF_Error_BadFunction;
  // On the heap because k is not held to PDFFunction_MaxDimensions. From here errors go through
  // err rather than return, so both arrays reach the frees at the end.
  float *bounds = (float *)Pal_Mem_calloc((size_t)k, sizeof(float));
  float *encode = (float *)Pal_Mem_calloc((size_t)k * 2, sizeof(float));
  if (bounds == nullptr || encode == nullptr) err = Error_OutOfMemory;
  if (err == 0 && k >= 2) err = floatsOf(pdf, fn, PDFName_Bounds, k - 1, bounds, 1, nullptr);
  if (err == 0) err = floatsOf(pdf, fn, PDFName_Encode, 2 * k, encode, 1, nullptr);
  if (err == 0) {
    float x = clampTo(inputs.at(0), domain[0], domain[1]);
    int32_t i = 0;
    int found = 0;
    // Looks at the inner subdomains only; each includes its lower bound and excludes its upper.
    // With k = 3, domain 0 to 1 and bounds 0.3 and 0.6, x = 0.3 gives i = 1.
    for (int32_t c = 1; c <= k - 2 && !found; c++)
      if (bounds[c - 1] <= x && x < bounds[c]) {
        i = c;
        found = 1;
      }
    // The last subdomain also includes the domain's end. In the example above x = 0.6 and x = 1
    // give i = 2, while x = 0.1 matches neither test and keeps i = 0.
    if (!found && k >= 2 && bounds[k - 2] <= x && x <= domain[1]) i = k - 1;
    // The outermost subdomains have no bound of their own on one side and take the domain's end.
    // With k = 1 both sides do, and bounds is not read.
    float low = i == 0 ? domain[0] : bounds[i - 1];
    float high = i == k - 1 ? domain[1] : bounds[i];
    float e0 = encode[2 * i], e1 = encode[2 * i + 1];
    // An empty subdomain maps every input to the start of its encoding.
    float xs = high != low ? e0 + (x - low) * (e1 - e0) / (high - low) : e0;
    PDFObject *functions = nullptr, *sub = nullptr;
    err = PDFLookup_Dictionary(pdf, PDFName_Functions, fn, &functions);
    if (err == 0) err = PDFLookup_Array(pdf, i, functions, &sub);
    // xs is the only input passed on. For x = 0.45 between 0.3 and 0.6 with the encode pair 1 and
    // 0 it is 0.5; a reversed pair runs the sub-function backwards.
    if (err == 0) err = evaluate(pdf, sub, 1, &xs, outputCount, outputs, depth + 1);
  }
  Pal_Mem_free(bounds);
  Pal_Mem_free(encode);
  return err;
}

// Reads bits [bit, bit + width) of data, most significant first.
uint32_t readSample(const unsigned char *data, uint64_t bit, int width) {
  uint32_t value = 0;
  // Each round takes what is left of the current byte or of the sample, whichever is less. A
  // 12-bit sample at bit 12 takes the low 4 bits of byte 1, then all of byte 2. There is no length
  // check here; the caller must have made it.
  for (int done = 0; done < width;) {
    uint64_t byte = bit >> 3;
    int offset = (int)(bit & 7);
    int take = 8 - offset < width - done ? 8 - offset : width - done;
    uint32_t part = ((uint32_t)data[byte] >> (8 - offset - take)) & ((1u << take) - 1);
    value = take == 32 ? part : (value << take) | part;
    done += take;
    bit += (uint64_t)take;
  }
  return value;
}

// The decoded samples kept for the file: a few streams, a bounded total.
enum { SampleCache_Entries = 16 };
const size_t SampleCache_MaxBytes = 1024 * 1024;

// A kept entry owns its data. Object number, generation and data offset together identify the
// stream, and all three must match for a hit.
struct SampleEntry {
  uint32_t objectNumber;
  uint32_t generation;
  uint32_t dataOffset;
  unsigned char *data; // null: a free slot
  size_t length;
};

// Zeroed memory is a valid empty cache: every slot free, next at 0. bytes must stay the sum of the
// lengths of the taken slots, as eviction relies on it.
struct SampleCache {
  SampleEntry entries[SampleCache_Entries];
  int next; // the slot the next entry replaces when all are taken
  size_t bytes;
};

// The function stream's decoded samples: *owned is 1 when the caller must
// free *data (not kept), 0 when the cache holds them (valid until the next
// call). A stream that is not an object of the file is decoded each time.
int samplesOf(PDFFile *pdf, PDFObject *fn, unsigned char **data, size_t *length, int *owned) {
  *data = nullptr;
  *length = 0;
  *owned = 1;
  // Without an object entry there is no key to store under, so the samples go to the caller, who
  // frees them.
  if (fn->entry == nullptr || fn->value.p == nullptr) return PDFStream_asMemory(pdf, fn, data, length);
  uint32_t number = fn->entry->objectNumber, generation = fn->entry->generation;
  uint32_t offset = ((PDFStreamRecord *)fn->value.p)->dataOffset;
  SampleCache *c = (SampleCache *)pdf->functionCache;
  if (c != nullptr)
    for (SampleEntry &e : c->entries)
      if (e.data != nullptr && e.objectNumber == number && e.generation == generation && e.dataOffset == offset) {
        *data = e.data;
        *length = e.length;
        *owned = 0;
        return 0;
      }
  int err = PDFStream_asMemory(pdf, fn, data, length);
  // Empty results and streams larger than the whole limit are not kept. The size test also lets
  // the eviction loop below end: once every slot is empty, the new samples must fit.
  if (err != 0 || *data == nullptr || *length == 0 || *length > SampleCache_MaxBytes) return err;
  if (c == nullptr) {
    // Without room for the cache the samples stay the caller's.
    c = (SampleCache *)Pal_Mem_calloc(1, sizeof(SampleCache));
    if (c == nullptr) return 0;
    pdf->functionCache = c;
  }
  // Room for the new samples: entries go in turn until the total fits.
  int slot = -1;
  for (int i = 0; i < SampleCache_Entries && slot < 0; i++)
    if (c->entries[i].data == nullptr) slot = i;
  // Runs for either shortage, slots or bytes. When no slot was free, the first one visited becomes
  // the new entry's; otherwise slot stays as found and entries are dropped only to make room in
  // the total.
  while (slot < 0 || c->bytes + *length > SampleCache_MaxBytes) {
    SampleEntry &victim = c->entries[c->next];
    if (victim.data != nullptr) {
      c->bytes -= victim.length;
      Pal_Mem_free(victim.data);
      victim.data = nullptr;
    }
    if (slot < 0) slot = c->next;
    c->next = (c->next + 1) % SampleCache_Entries;
  }
  // Ownership passes to the cache here, so *owned must become 0 or the caller would free memory
  // the cache still points to.
  c->entries[slot] = SampleEntry{number, generation, offset, *data, *length};
  c->bytes += *length;
  *owned = 0;
  return 0;
}

// Looks outputs up in a table of samples: /Size gives the number of inputs, half the length of
// /Range the number of outputs. Each input is clamped, encoded to a grid position and clamped
// again; the sample found is then decoded and clamped to /Range.
int type0(PDFFile *pdf, PDFObject *fn, const Inputs &inputs, int32_t *outputCount, float **outputs) {
  int32_t m = 0, rangeLength = 0;
  int err = lengthOf(pdf, fn, PDFName_Size, &m);
  if (err == 0) err = lengthOf(pdf, fn, PDFName_Range, &rangeLength);
  if (err != 0) return err;
  int32_t n = rangeLength / 2;
  // Bounds every fixed array below, so it must stay ahead of the reads that fill them.
  if (m < 1 || m > PDFFunction_MaxDimensions || n < 1 || n > PDFFunction_MaxDimensions) return PDF_Error_BadFunction;
  float domain[2 * PDFFunction_MaxDimensions], range[2 * PDFFunction_MaxDimensions];
  float encode[2 * PDFFunction_MaxDimensions], decode[2 * PDFFunction_MaxDimensions];
  int32_t size[PDFFunction_MaxDimensions];
  if ((err = floatsOf(pdf, fn, PDFName_Domain, 2 * m, domain, 1, nullptr)) != 0 ||
      (err = floatsOf(pdf, fn, PDFName_Range, 2 * n, range, 1, nullptr)) != 0)
    return err;
  PDFObject *v = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Size, fn, &v)) != 0 || (err = PDFLookup_Array_AsInts(pdf, v, m, size)) != 0)
    return err;
  int32_t bps = 0;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_BitsPerSample, fn, &v)) != 0) return err;
  if (v == nullptr) return PDF_Error_BadFunction;
  if ((err = PDFInterpret_Number_int(pdf, v, &bps)) != 0) return err;
  if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 12 && bps != 16 && bps != 24 && bps != 32)
    return PDF_Error_BadFunction;
  // The default encoding spans the whole grid, 0 to size - 1. It is set before /Encode is read,
  // which replaces it when present. A size below 1 would leave no sample to pick.
  for (int32_t i = 0; i < m; i++) {
    if (size[i] < 1) return PDF_Error_BadFunction;
    encode[2 * i] = 0;
    encode[2 * i + 1] = (float)(size[i] - 1);
  }
  // Without /Decode the samples map onto the output range itself.
  memcpy(decode, range, sizeof(float) * 2 * (size_t)n);
  if ((err = floatsOf(pdf, fn, PDFName_Encode, 2 * m, encode, 0, nullptr)) != 0 ||
      (err = floatsOf(pdf, fn, PDFName_Decode, 2 * n, decode, 0, nullptr)) != 0)
    return err;
  unsigned char *data = nullptr;
  size_t length = 0;
  int owned = 1;
  // Must precede samplesOf, which treats the object's value as a stream record; a plain dictionary
  // has no samples.
  if (fn->kind != PDFObject_Stream) return PDF_Error_BadFunction;
  if ((err = samplesOf(pdf, fn, &data, &length, &owned)) != 0) return err;
  if (data == nullptr || length == 0) {
    if (owned) Pal_Mem_free(data);
    return PDF_Error_BadFunction;
  }
  // Index of the sample below the encoded inputs, the first input varying
  // fastest; in 64 bits, as every factor comes from the file.
  uint64_t index = 0, stride = 1;
  for (int32_t i = 0; i < m; i++) {
    float x = clampTo(inputs.at(i), domain[2 * i], domain[2 * i + 1]);
    float span = domain[2 * i + 1] - domain[2 * i];
    float e = span != 0 ? encode[2 * i] + (x - domain[2 * i]) * (encode[2 * i + 1] - encode[2 * i]) / span
                        : encode[2 * i];
    // /Encode may point outside the grid, so the position is clamped again; this keeps the index
    // from going negative or running into the next row.
    e = clampTo(e, 0, (float)(size[i] - 1));
    // For sizes 4 and 3 and grid position (2, 1) the strides are 1 and 4, so index is 2 + 1 * 4 =
    // 6.
    index += (uint64_t)PDF_floatToInt(e) * stride;
    stride *= (uint64_t)size[i];
  }
  // The largest value a sample can hold, 255 for 8 bits or 4095 for 12. Kept as a double because a
  // float cannot hold every 32-bit sample exactly.
  double maxSample = (double)((bps == 32 ? 0xFFFFFFFFull : (1ull << bps) - 1));
  err = allocOutputs(n, outputs);
  for (int32_t j = 0; err == 0 && j < n; j++) {
    // The n outputs of one grid point lie side by side, with no padding between points. With n =
    // 3, 8 bits and index 6, output 1 starts at bit (1 + 18) * 8 = 152, which is byte 19.
    uint64_t bit = ((uint64_t)j + (uint64_t)n * index) * (uint64_t)bps;
    // Rounds the sample's end up to whole bytes; a stream too short for it is an error. The loop
    // leaves by break so that owned samples are still freed; evaluate frees the outputs.
    if ((bit + (uint64_t)bps + 7) / 8 > length) {
      err = PDF_Error_BadFunction;
      break;
    }
    double r = (double)readSample(data, bit, bps);
    float out = (float)(decode[2 * j] + r * (decode[2 * j + 1] - decode[2 * j]) / maxSample);
    (*outputs)[j] = clampTo(out, range[2 * j], range[2 * j + 1]);
  }
  if (owned) Pal_Mem_free(data);
  if (err != 0) return err;
  *outputCount = n;
  return 0;
}

int functionType(PDFFile *pdf, PDFObject *fn, int32_t *type) {
  PDFObject *v = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_FunctionType, fn, &v);
  if (err == 0) err = PDFInterpret_Number_int(pdf, v, type);
  return err;
}

// The function's dictionary or stream and its /FunctionType.
int resolveFunction(PDFFile *pdf, PDFObject **fn, int32_t *type) {
  *type = -1;
  int err = PDFLookup_Indirections(pdf, fn);
  if (err != 0) return err;
  if (*fn == nullptr || ((*fn)->kind != PDFObject_Dictionary && (*fn)->kind != PDFObject_Stream))
    return PDF_Error_BadFunction;
  return functionType(pdf, *fn, type);
}

// Common entry for direct calls and for sub-functions of type 3. On success the caller owns
// *outputs; on every failure it gets a count of 0 and null.
int evaluate(PDFFile *pdf, PDFObject *fn, int32_t inputCount, const float *values, int32_t *outputCount,
             float **outputs, int depth) {
  Inputs inputs = {inputCount, values};
  clearOutputs(outputCount, outputs);
  int32_t type = -1;
  int err = resolveFunction(pdf, &fn, &type);
  if (err != 0) return err;
  switch (type) {
  case 0: err = type0(pdf, fn, inputs, outputCount, outputs); break;
  case 2: err = type2(pdf, fn, inputs, outputCount, outputs); break;
  case 3: err = type3(pdf, fn, inputs, outputCount, outputs, depth); break;
  default: return PDF_Error_UnknownFunction;
  }
  // An evaluator may fail after allocating, as type0 does on a short stream, so the array is freed
  // here in one place.
  if (err != 0) {
    Pal_Mem_free(*outputs);
    clearOutputs(outputCount, outputs);
  }
  return err;
}

// Checks the type before evaluating, so a function of another type gives PDF_Error_UnknownFunction
// with empty outputs.
int typed(PDFFile *pdf, PDFObject *fn, int32_t want, int32_t inputCount, const float *inputs, int32_t *outputCount,
          float **outputs) {
  clearOutputs(outputCount, outputs);
  int32_t type = -1;
  int err = resolveFunction(pdf, &fn, &type);
  if (err != 0) return err;
  if (type != want) return PDF_Error_UnknownFunction;
  return evaluate(pdf, fn, inputCount, inputs, outputCount, outputs, 0);
}

} // namespace

// The samples are freed before the cache that points to them. Resetting the pointer lets a later
// evaluation start a new cache.
void PDFFunction_clearCache(PDFFile *pdf) {
  if (pdf == nullptr || pdf->functionCache == nullptr) return;
  SampleCache *c = (SampleCache *)pdf->functionCache;
  for (SampleEntry &e : c->entries) Pal_Mem_free(e.data);
  Pal_Mem_free(c);
  pdf->functionCache = nullptr;
}

// Counts the taken slots and, when bytes is not null, reports their total size. Without a file or
// a cache both are 0.
int PDFFunction_cachedSamples(PDFFile *pdf, size_t *bytes) {
  SampleCache *c = pdf != nullptr ? (SampleCache *)pdf->functionCache : nullptr;
  int count = 0;
  if (c != nullptr)
    for (const SampleEntry &e : c->entries) count += e.data != nullptr;
  if (bytes != nullptr) *bytes = c != nullptr ? c->bytes : 0;
  return count;
}

// Evaluates by whatever /FunctionType the object has. Depth starts at 0 here and grows with each
// nested type 3 function.
int PDFStream_asFunction(PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                         int32_t *outputCount, float **outputs) {
  return evaluate(pdf, function, inputCount, inputs, outputCount, outputs, 0);
}

int PDFFunction_type0(PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                      int32_t *outputCount, float **outputs) {
  return typed(pdf, function, 0, inputCount, inputs, outputCount, outputs);
}

int PDFFunction_type2(PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                      int32_t *outputCount, float **outputs) {
  return typed(pdf, function, 2, inputCount, inputs, outputCount, outputs);
}

int PDFFunction_type3(PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                      int32_t *outputCount, float **outputs) {
  return typed(pdf, function, 3, inputCount, inputs, outputCount, outputs);
}
