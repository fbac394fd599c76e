// The first DrawingML preset definition miss of a document (inflating and
// parsing the embedded resource and compiling every preset the document
// names) beside zlib's inflate alone and expat alone over the same bytes,
// the floor the load can reach.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_shape_definitions.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_presets.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// The resource inflated in 1,024-byte steps, as the load reads it; the
// inflated bytes are kept when out is given.
size_t inflateAll(std::string *out) {
  z_stream z = {};
  inflateInit2(&z, 16 + MAX_WBITS);
  z.next_in = (Bytef *)Escher_presetShapesXml;
  z.avail_in = Escher_presetShapesXmlLength;
  size_t total = 0;
  unsigned char buffer[1024];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    total += sizeof buffer - z.avail_out;
    if (out != nullptr) out->append((const char *)buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return total;
}

void BM_InflateAlone(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(inflateAll(nullptr));
  state.SetBytesProcessed(state.iterations() * Escher_presetShapesXmlLength);
}

void BM_ExpatAlone(benchmark::State &state) {
  std::string xml;
  inflateAll(&xml);
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_Parse(p, xml.data(), (int)xml.size(), 1);
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)xml.size());
}

// A document reduced to what the definition table reads: a dictionary that
// holds every preset name and DrawingML drawing information.
void BM_FirstDefinitionMiss(benchmark::State &state) {
  Edr *doc = (Edr *)calloc(1, sizeof(Edr));
  Edr_DrawingInfo *info = (Edr_DrawingInfo *)calloc(1, sizeof(Edr_DrawingInfo));
  doc->dictionary = Ustrdict_create(nullptr);
  doc->drawingInfo = info;
  info->drawingml = 1;
  for (int i = 0; i < Escher_Metadata_PresetCount; i++) {
    std::string name = Escher_Metadata_shapeName(i);
    name[0] = (char)(name[0] - 'A' + 'a');
    Ustrdict_addCharString(doc->dictionary, name.c_str());
  }
  for (auto _ : state) {
    Edr_ShapeDefinitions_destroy(info->shapeDefinitions, info->shapeDefinitionCount);
    info->shapeDefinitions = nullptr;
    info->shapeDefinitionCount = 0;
    if (loadShapeDefinitions(doc) != 0) {
      state.SkipWithError("the resource could not be read");
      break;
    }
  }
  state.counters["definitions"] = info->shapeDefinitionCount;
  state.SetBytesProcessed(state.iterations() * Escher_presetShapesXmlLength);
  Edr_ShapeDefinitions_destroy(info->shapeDefinitions, info->shapeDefinitionCount);
  Ustrdict_destroy(doc->dictionary);
  free(info);
  free(doc);
}

} // namespace

BENCHMARK(BM_InflateAlone);
BENCHMARK(BM_ExpatAlone);
BENCHMARK(BM_FirstDefinitionMiss);
