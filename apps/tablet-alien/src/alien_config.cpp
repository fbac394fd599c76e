// The host's configuration defaults: what this host pushes into the engine's
// configuration when the engine starts.
//
// Directories follow the XDG layout under the user's home: the engine's
// settings (and property files) live in $XDG_CONFIG_HOME/kelda (by default
// $HOME/.config/kelda), the application's own data in $XDG_DATA_HOME/kelda
// (by default $HOME/.local/share/kelda). Without an absolute HOME no
// directory is offered: the engine then keeps its settings in memory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_config_dirs.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/alien_config.h"

namespace {

// The address of the product's page in the platform's application store; this
// platform has none.
const char kAppMarketUrl[] = "";
const char kFontsDirectory[] =
    "/usr/share/fonts/truetype/liberation2,/usr/share/fonts/truetype/dejavu,/usr/share/fonts/truetype/droid,"
    "/usr/share/fonts/truetype/nanum";

} // namespace

// The device's language and country from the process locale (LC_ALL,
// LC_MESSAGES, LANG: "ll_CC.codeset@modifier"), as two new strings the
// caller frees. 0 on success.
static int localeGet(char **language, char **country) {
  *language = *country = nullptr;
  const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  const char *value = nullptr;
  for (const char *name : names) {
    value = getenv(name);
    if (value != nullptr && value[0] != 0) break;
    value = nullptr;
  }
  if (value == nullptr) return -1;
  size_t lang = strcspn(value, "_.@");
  if (lang == 0 || value[lang] != '_') return -1;
  const char *c = value + lang + 1;
  size_t ctry = strcspn(c, ".@");
  if (ctry == 0) return -1;
  *language = strndup(value, lang);
  *country = strndup(c, ctry);
  if (*language == nullptr || *country == nullptr) {
    free(*language);
    free(*country);
    *language = *country = nullptr;
    return -1;
  }
  return 0;
}

void AlienConfig_ready(Alien_Context *ac) {
  if (ac == nullptr) return;
  Quarel_Context *pc = ac->quarelContext;

  char *language, *country;
  if (localeGet(&language, &country) == 0) {
    char text[12];
    snprintf(text, sizeof text, "%s-%s", language, country);
    QuarelLocale_set(pc, text);
  }
  free(language);
  free(country);

  QuarelApp_setTimeSlice(pc, 1, 40);

  std::string settings, data, documents, models, homeProblem;
  int haveDirs = AlienConfig_settingsDirectory(&settings) == 0 &&
                 AlienConfig_dataDirectory(&data) == 0 &&
                 AlienConfig_documentsDirectory(&documents) == 0;
  // The application's resources (its theme packages): the read-only
  // resource directory when the environment names one (KELDA_DIRECTORY_RO,
  // as `make run` does with the build's packed resources), else the
  // installed folder below the user's data folder.
  // The packed resources need no home: without one the viewer still starts,
  // keeping nothing.
  const char *packed = getenv("KELDA_DIRECTORY_RO");
  bool havePacked = packed != nullptr && packed[0] == '/';
  std::string resources = havePacked ? std::string("file://resource") : "file://localhost" + data + "/app/native/res";

  QuarelConfig_setInt(pc, "Quarel_Image_Cache_Bytes", 0x80000);
  QuarelConfig_setInt(pc, "DispmanPageBufferSize", ac->screenWidth * ac->screenHeight * 2);
  QuarelConfig_setInt(pc, "QuarelInt_wanderThreshold", 30);
  QuarelConfig_setInt(pc, "Quarel_rotatedScreens", QuarelConfig_Rotation_Ac90);
  if (haveDirs) {
    // A home the file folder cannot reach keeps nothing: the engine gets no
    // settings folder, so it writes nothing into the documents' folder.
    // Nor has a home outside it a documents folder there: My documents is
    // not shown rather than naming the home's host path as a folder inside
    // the file folder.
    if (AlienConfig_checkHome(&homeProblem) == 0)
      QuarelConfig_setString(pc, "Quarel_settingsPath", settings.c_str());
    QuarelConfig_setString(pc, "Quarel_resourcePath", resources.c_str());
    if (AlienConfig_checkDocumentsPlace(&homeProblem) == 0)
      QuarelConfig_setString(pc, "Quarel_userDocumentsFolder", documents.c_str());
  } else if (havePacked) {
    QuarelConfig_setString(pc, "Quarel_resourcePath", resources.c_str());
  }
  // The engine's fonts: the system's, unless the environment names the
  // folders to take them from (KELDA_FONTS, a comma-separated list of
  // absolute paths, as the tests give a fixed set of fonts).
  const char *fonts = getenv("KELDA_FONTS");
  QuarelConfig_setString(pc, "Quarel_fontsDirectory", fonts != nullptr && fonts[0] == '/' ? fonts : kFontsDirectory);
#ifdef KELDA_BINCMAPS_DIR
  // The binary CMaps the build makes from the system's CMap data.
  QuarelConfig_setString(pc, "Fonts_Bincmaps", KELDA_BINCMAPS_DIR);
#endif
  // The system UI model, installed beside the program.
  if (AlienConfig_uiModelDirectory(&models) == 0)
    QuarelConfig_setString(pc, "Quarel_uiModelDirectory", models.c_str());
  // Closing the window with unsaved edits asks what to do with them.
  QuarelConfig_setInt(pc, "Quarel_saveActionOnShutdown", 0);
  QuarelConfig_setInt(pc, "QuarelConfig_emailSupported", 0);
  QuarelConfig_setInt(pc, "QuarelConfig_cameraSupported", 0);
  QuarelConfig_setInt(pc, "Quarel_tilingNumTiles", 36);
  QuarelConfig_setInt(pc, "Quarel_inlineTextEntry", 1);
  QuarelScreen_hostHandlesRotation(pc, 1);
  QuarelConfig_setInt(pc, "Quarel_maxSockets", 1);
  // A run without a window draws into memory: there is no GL to render with.
  QuarelConfig_setInt(pc, "Quarel_gpuRendering", TabletPlatform_backend() == TabletPlatform_Backend_Headless ? 0 : 1);
  QuarelConfig_setInt(pc, "Quarel_gpuOffscreenRendering", 0);
  QuarelConfig_setInt(pc, "Quarel_gpuMemorySize", 0x2000000);
  QuarelConfig_setInt(pc, "Quarel_gpuMemoryLimit", 0x4000000);
  QuarelConfig_setInt(pc, "Quarel_enableStereo", 0);
  QuarelConfig_setInt(pc, "Quarel_stereoMode", QuarelConfig_StereoMode_Anaglyph);
  QuarelConfig_setInt(pc, "Quarel_stereoDepth", 100);
  QuarelConfig_setString(pc, "QuarelConfig_appMarketRateUrl", kAppMarketUrl);
  QuarelConfig_setString(pc, "QuarelConfig_appMarketUrl", kAppMarketUrl);

  Quarel_Font_Register_latin(pc);
  Quarel_Font_Register_wgl4(pc);
}

int AlienConfig_initialiseAgents(Quarel_Context *pc, Alien_Context *ac) {
  (void)ac;
  return Quarel_Agent_RegisterAll(pc) == 1 ? 1 : 0;
}

void AlienConfig_setInputType(Alien_Context *ac, QuarelInputType type) { (void)ac, (void)type; }
