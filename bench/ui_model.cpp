// The UI model on the start-up path: a 200-definition model folder and a
// theme parsed and merged into the flattened system model, beside expat
// alone parsing an XML file of the same size; and the project's own system
// model loaded as start-up loads it; and the look-ups of the 200-definition
// model's definitions that making a control does.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/start/file_registrars.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

// Writes the model, the theme and the XML text's source data once per process, and points the
// engine's file system at the result. Each benchmark therefore calls folder() first, even where it
// ignores the returned object. The two loading benchmarks create and finalise the model manager
// within every iteration, so nothing loaded carries over to the next. The look-up benchmark loads
// once, outside its loop, and times the look-ups alone.
struct Folder {
  std::string dir;
  size_t modelBytes = 0;
  std::string xml;
  Folder() {
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/uimodel-bench-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/big");
    std::filesystem::create_directories(dir + "/system");
    std::string model = "#metadata {\n name: bench;\n author: bench;\n version: 1;\n}\n";
    std::string theme = model;
    static const char *types[] = {"button", "label", "checkbox", "slider", "textfield"};
    // These 199 controls and the #metadata block make 200 blocks in the model file.
    for (int i = 0; i < 199; i++) {
      // The first five are the bare types and the rest are styles of them: i = 2 gives "checkbox"
      // and i = 7 gives "checkbox.style7". No selector occurs twice.
      std::string sel = std::string(types[i % 5]) + (i < 5 ? "" : ".style" + std::to_string(i));
      model += sel + " {\n alpha: " + std::to_string(i % 256) + ";\n width: " + std::to_string(i) +
               ";\n colour: #00FF80;\n alignment: middlecentre;\n visible: true;\n"
               " image: pics/p" + std::to_string(i) + ".png;\n text: \"Label\\n" + std::to_string(i) +
               "\";\n position: 3, 4;\n}\n";
      // Every fourth selector, 50 in all, comes again in the theme with another alpha and colour,
      // so that merging has definitions to combine.
      if (i % 4 == 0) theme += sel + " {\n alpha: 200;\n colour: #102030;\n}\n";
    }
    modelBytes = model.size() + theme.size();
    // The stream is a temporary, closed at the end of the statement, so the file is fully written
    // before anything loads it.
    std::ofstream(dir + "/big/bench.model") << model;
    std::ofstream(dir + "/big/bench.theme") << theme;
    xml = "<?xml version=\"1.0\"?>\n<model>\n";
    // Stops at the first control that reaches modelBytes, so the text ends up slightly larger than
    // the model and theme together. The expat benchmark therefore reports its own size.
    for (int i = 0; xml.size() < modelBytes; i++)
      xml += " <control selector=\"button.style" + std::to_string(i) +
             "\" alpha=\"12\" width=\"40\" colour=\"#00FF80\" alignment=\"middlecentre\">"
             "<text>Label</text></control>\n";
    xml += "</model>\n";
    // The project's system model is copied in because KELDA_DIRECTORY is about to name this
    // folder, and "system" is loaded from there.
    std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/ui/model/data/system", dir + "/system",
                          std::filesystem::copy_options::overwrite_existing);
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy);
  }
};

Folder &folder() {
  static Folder f;
  return f;
}

// The URL of the 200-definition model's theme, NUL-terminated.
std::vector<uint16_t> themeUrl() {
  std::vector<uint16_t> url;
  for (char c : std::string("file:///big/bench.theme")) url.push_back((uint16_t)c);
  url.push_back(0);
  return url;
}

void BM_UiModel_FlattenedFromModelAndTheme(benchmark::State &state) {
  Folder &f = folder();
  Kelda_Context *ctx = KeldaTest_context();
  const std::vector<uint16_t> theme = themeUrl();
  for (auto _ : state) {
    UiModelMan_initialise(ctx);
    int err = UiModelMan_loadSystem(UiModel_slot(ctx)->uiModelMan, "big");
    if (err == 0) err = UiModelMan_loadSystemTheme(UiModel_slot(ctx)->uiModelMan, theme.data());
    if (err != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(UiModelMan_getSystemModel(UiModel_slot(ctx)->uiModelMan));
    // Part of the measured time, like the initialise above: it lets the next iteration start from
    // a fresh manager.
    UiModelMan_finalise(ctx);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.modelBytes);
}
BENCHMARK(BM_UiModel_FlattenedFromModelAndTheme)->Unit(benchmark::kMicrosecond);

void BM_UiModel_ExpatSameSize(benchmark::State &state) {
  Folder &f = folder();
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate("utf-8");
    // Fed in pieces of 4096 bytes, the last one shorter: 10,000 bytes would go in as 4096, 4096
    // and 1808.
    for (size_t i = 0; i < f.xml.size(); i += 4096)
      XML_Parse(p, f.xml.data() + i, (int)std::min<size_t>(4096, f.xml.size() - i), XML_FALSE);
    // An empty final piece tells expat that the document is complete.
    XML_Parse(p, "", 0, XML_TRUE);
    XML_ParserFree(p);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.xml.size());
}
BENCHMARK(BM_UiModel_ExpatSameSize)->Unit(benchmark::kMicrosecond);

void BM_UiModel_SystemModelAtStartUp(benchmark::State &state) {
  // Needed for its effect: it sets up the file system and the copied system model.
  folder();
  Kelda_Context *ctx = KeldaTest_context();
  for (auto _ : state) {
    UiModelMan_initialise(ctx);
    if (UiModelMan_loadSystem(UiModel_slot(ctx)->uiModelMan, "system") != 0) state.SkipWithError("load failed");
    UiModelMan_finalise(ctx);
  }
}
BENCHMARK(BM_UiModel_SystemModelAtStartUp)->Unit(benchmark::kMicrosecond);

int countProperty(UiModel *, int32_t, const UiModel_Value *, void *data) {
  ++*(long *)data;
  return 0;
}

// Each definition of the 200-definition model and its theme asked for as a
// control of its type and trigger asks as it is made (the definition of its
// trigger, of its type and trigger, and its properties), and by its name.
void BM_UiModel_PropertiesOfEachDefinitionAsAControlIsMade(benchmark::State &state) {
  folder();
  Kelda_Context *ctx = KeldaTest_context();
  const std::vector<uint16_t> theme = themeUrl();
  UiModelMan_initialise(ctx);
  UiModelMan *man = UiModel_slot(ctx)->uiModelMan;
  if (UiModelMan_loadSystem(man, "big") != 0 || UiModelMan_loadSystemTheme(man, theme.data()) != 0) {
    state.SkipWithError("load failed");
    UiModelMan_finalise(ctx);
    return;
  }
  UiModel *model = UiModelMan_getSystemModel(man);
  const UiControlList *list = UiModel_getModelControls(model);
  long properties = 0, definitions = 0;
  for (auto _ : state)
    for (const UiModel_Control *d = list->first; d != nullptr; d = d->next, definitions++) {
      UiModel_enumerateProperties(model, d->type, nullptr, d->trigger, countProperty, &properties, nullptr);
      // Adds 1 when the look-up by name returns this very definition, compared by address. Adding
      // it to properties keeps the result in use, so the compiler cannot drop the look-up.
      properties += UiControlList_findName(list, d->name) == d;
    }
  benchmark::DoNotOptimize(properties);
  state.SetItemsProcessed(definitions);
  UiModelMan_finalise(ctx);
}
BENCHMARK(BM_UiModel_PropertiesOfEachDefinitionAsAControlIsMade)->Unit(benchmark::kMicrosecond);

} // namespace
