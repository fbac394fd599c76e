// A fixture for the UI model tests: the engine's folder set to a fresh
// temporary directory with the local file services installed, and a model
// manager in the engine context. Files are written into the directory and
// reached as "file:///name".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/start/file_registrars.h"
#include "libraries/strings/containers/dictionary.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/text/ustrdict.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_parser.h"

inline std::vector<uint16_t> U16(const std::string &text) {
  std::vector<uint16_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

class ModelTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::string dir;
  UiModelMan *man = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/uimodel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    ASSERT_EQ(UiModelMan_initialise(ctx), 0);
    man = UiModel_slot(ctx)->uiModelMan;
  }
  void TearDown() override {
    UiModelMan_finalise(ctx);
    EXPECT_EQ(UiModel_slot(ctx)->uiModelMan, nullptr);
    Fs_finalise(ctx, Fs_Systems_registerLegacy);
    KeldaTest_dropFolder(dir);
  }

  void write(const std::string &name, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  static std::vector<uint16_t> url(const std::string &name) { return U16("file:///" + name); }

  // Parses text as one file into list (typed or not) through a new model's
  // parser; the parse's result.
  int parseInto(UiModel *model, const std::string &text, int typed, UiControlList *list,
                const char *base = "file:///m/") {
    write("parse.model", text);
    std::vector<uint16_t> u = url("parse.model");
    Url *address = Url_create(u.data());
    File *file = nullptr;
    int err = File_open(address, 1, &file, nullptr, ctx);
    Url_destroy(address);
    if (err != 0) return -1000 - err;
    UiParser *parser = UiParser_create(file, list, typed, base, UiModel_getPropertyDictionary(model));
    if (parser == nullptr) {
      File_close(file);
      return -1;
    }
    err = UiParser_parse(model, parser);
    UiParser_destroy(parser);
    File_close(file);
    return err;
  }

  int32_t type(const char *name) { return Ustrdict_findCharString(man->typeDictionary, name); }

  // The property of a number in the definition of a selector, or null.
  static UiModel_Property *prop(UiModel *model, UiControlList *list, const char *selector, int32_t number) {
    int32_t id = Ustrdict_findCharString(UiModel_getStringDictionary(model), selector);
    UiModel_Control *d = id == 0 ? nullptr : UiControlList_findName(list, id);
    return d == nullptr ? nullptr : UiModel_Property_find(d->properties, number);
  }
  static int count(const UiControlList *list) {
    int n = 0;
    for (UiModel_Control *d = UiControlList_getFirst(list); d != nullptr; d = d->next) n++;
    return n;
  }
};
