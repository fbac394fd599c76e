// The host's configuration defaults and directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/alien_config_dirs.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tests/config_double.h"
#include "libraries/platform/alien_config.h"

namespace {

// The folder of this test program, where the system UI model is installed
// as it is beside the viewer.
std::string programFolder() {
  // /proc/self/exe is a link to the running program, so the folder is found whatever the current
  // directory is, which one of the tests below changes. Cutting at the last slash leaves none at
  // the end: "/b/tests/prog" gives "/b/tests".
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  return program.substr(0, program.rfind('/'));
}

// Gives each test an empty home of its own under /tmp, a known environment and a fresh host
// context. The environment and the list behind KeldaTest_configCalls outlive a single test, so
// SetUp resets both before the test body runs.
class HostConfig : public ::testing::Test {
protected:
  Alien_Context *ac = nullptr;
  std::string top;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-config-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    top = tmpl;
    // These variables belong to the process: a value left by the shell or by an earlier test would
    // change the paths and the locale the tests expect.
    setenv("HOME", top.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    // LC_ALL and LC_MESSAGES come before LANG by the usual locale rules, so they are cleared above
    // to let this value decide. The "locale(en-GB)" expected below comes from it.
    setenv("LANG", "en_GB.UTF-8", 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_DIRECTORY");
    unsetenv("KELDA_FONTS");
    ac = Alien_Context_create();
    ASSERT_NE(ac, nullptr);
    // The defaults test expects a DispmanPageBufferSize of 768000, which is 480 x 800 x 2.
    // Changing either size here means working that number out again.
    ac->screenWidth = 480;
    ac->screenHeight = 800;
    // Drops whatever was recorded so far, so that the list a test reads begins with its own first
    // AlienConfig_ready.
    KeldaTest_configCalls().clear();
  }

  void TearDown() override {
    Alien_Context_destroy(ac);
    std::string cmd = "rm -rf '" + top + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
};

TEST_F(HostConfig, PushesTheDefaultsInOrder) {
  // The configuration double notes each call as text, name and arguments together, in the order it
  // arrives. That turns a check of the whole start-up sequence into a comparison of string lists.
  AlienConfig_ready(ac);
  // 29 entries, or 30 where the build names a binary CMap folder. The resource path is given as a
  // file URL while the settings and documents folders are plain paths, and the font folders travel
  // as one string parted by commas.
  const std::vector<std::string> expected = {
      "locale(en-GB)",
      "timeSlice(1,40)",
      "setInt(Quarel_Image_Cache_Bytes,524288)",
      "setInt(DispmanPageBufferSize,768000)",
      "setInt(QuarelInt_wanderThreshold,30)",
      "setInt(Quarel_rotatedScreens,65540)",
      "setString(Quarel_settingsPath," + top + "/.config/kelda)",
      "setString(Quarel_resourcePath,file://localhost" + top + "/.local/share/kelda/app/native/res)",
      "setString(Quarel_userDocumentsFolder," + top + "/Documents)",
      "setString(Quarel_fontsDirectory,/usr/share/fonts/truetype/liberation2,/usr/share/fonts/truetype/dejavu,"
      "/usr/share/fonts/truetype/droid,/usr/share/fonts/truetype/nanum)",
#ifdef KELDA_BINCMAPS_DIR
      std::string("setString(Fonts_Bincmaps,") + KELDA_BINCMAPS_DIR + ")",
#endif
      "setString(Quarel_uiModelDirectory," + programFolder() + "/uimodel/system)",
      "setInt(Quarel_saveActionOnShutdown,0)",
      "setInt(QuarelConfig_emailSupported,0)",
      "setInt(QuarelConfig_cameraSupported,0)",
      "setInt(Quarel_tilingNumTiles,36)",
      "setInt(Quarel_inlineTextEntry,1)",
      "hostHandlesRotation(1)",
      "setInt(Quarel_maxSockets,1)",
      "setInt(Quarel_gpuRendering,1)",
      "setInt(Quarel_gpuOffscreenRendering,0)",
      "setInt(Quarel_gpuMemorySize,33554432)",
      "setInt(Quarel_gpuMemoryLimit,67108864)",
      "setInt(Quarel_enableStereo,0)",
      "setInt(Quarel_stereoMode,3)",
      "setInt(Quarel_stereoDepth,100)",
      "setString(QuarelConfig_appMarketRateUrl,)",
      "setString(QuarelConfig_appMarketUrl,)",
      "fontLatin()",
      "fontWgl4()",
  };
  // Comparing whole lists makes a missing, an added or a moved call fail alike, so a new default
  // must be entered above at its exact place.
  EXPECT_EQ(KeldaTest_configCalls(), expected);
}

TEST_F(HostConfig, AReadOnlyResourceDirectoryIsTheResourcePath) {
  const struct {
    const char *directory; // null: unset
    std::string path;
  } rows[] = {
      {"/opt/res", "file://resource"},
      {"relative/res", "file://localhost" + top + "/.local/share/kelda/app/native/res"},
      {nullptr, "file://localhost" + top + "/.local/share/kelda/app/native/res"},
  };
  for (const auto &r : rows) {
    if (r.directory != nullptr) setenv("KELDA_DIRECTORY_RO", r.directory, 1);
    else unsetenv("KELDA_DIRECTORY_RO");
    // The recorded calls pile up over the rounds. The last two rows expect the same text, so
    // without this the last one would be satisfied by the call its predecessor left.
    KeldaTest_configCalls().clear();
    AlienConfig_ready(ac);
    const auto &calls = KeldaTest_configCalls();
    // The closing bracket belongs to the text searched for, so a longer path that merely starts
    // the same way does not match.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setString(Quarel_resourcePath," + r.path + ")"), calls.end())
        << (r.directory != nullptr ? r.directory : "(unset)");
  }
  unsetenv("KELDA_DIRECTORY_RO");
}

// The folders the environment names replace the system's fonts; anything
// but an absolute path leaves the system's.
TEST_F(HostConfig, TheEnvironmentNamesTheFontFolders) {
  // The same four folders the defaults test expects, in the same order. The rows with an empty, a
  // relative or no value must all come back to this list, while an absolute list is passed on
  // exactly as written.
  const std::string system = "/usr/share/fonts/truetype/liberation2,/usr/share/fonts/truetype/dejavu,"
                             "/usr/share/fonts/truetype/droid,/usr/share/fonts/truetype/nanum";
  const struct {
    const char *fonts; // null: unset
    std::string list;
  } rows[] = {
      {"/t/liberation2,/t/dejavu", "/t/liberation2,/t/dejavu"},
      {"/t/one", "/t/one"},
      {"", system},
      {"relative/fonts", system},
      {nullptr, system},
  };
  for (const auto &r : rows) {
    if (r.fonts != nullptr) setenv("KELDA_FONTS", r.fonts, 1);
    else unsetenv("KELDA_FONTS");
    // Three rows in a row expect the system's list, so a call left from the round before would
    // hide a round that pushed nothing.
    KeldaTest_configCalls().clear();
    AlienConfig_ready(ac);
    const auto &calls = KeldaTest_configCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setString(Quarel_fontsDirectory," + r.list + ")"), calls.end())
        << (r.fonts != nullptr ? r.fonts : "(unset)");
  }
  unsetenv("KELDA_FONTS");
}

#ifdef KELDA_BINCMAPS_DIR
TEST_F(HostConfig, TheBinaryCMapFolderHoldsTheJapaneseCMaps) {
  // What PDF text in 90ms-RKSJ-H needs: the CMap and the Japan1 charsets.
  for (const char *name : {"90ms-rksj-h.dat", "90ms-rksj-v.dat", "adobe-japan1-2.dat"}) {
    std::string path = std::string(KELDA_BINCMAPS_DIR) + "/" + name;
    // R_OK asks whether this process may read the file, so a file that is there but not readable
    // fails as a missing one does.
    EXPECT_EQ(access(path.c_str(), R_OK), 0) << path;
  }
}
#endif

TEST_F(HostConfig, TheSystemUiModelIsInstalledBesideTheProgram) {
  std::string models;
  // Asserted, because the two checks after it use the string this call fills in. The folder comes
  // back without a slash at its end.
  ASSERT_EQ(AlienConfig_uiModelDirectory(&models), 0);
  EXPECT_EQ(models, programFolder() + "/uimodel/system");
  EXPECT_EQ(access((models + "/system.model").c_str(), R_OK), 0) << models;
}

TEST_F(HostConfig, LocaleTextIsCutToElevenCharacters) {
  // In the first case eight letters, the dash and two letters of the country make 11 characters,
  // and "KLMN" falls away. In the second "fr-CA" has only 5, so there it is the "@" that ends the
  // text.
  const std::pair<const char *, const char *> cases[] = {
      {"abcdefgh_IJKLMN.UTF-8", "locale(abcdefgh-IJ)"},
      {"fr_CA@euro", "locale(fr-CA)"},
  };
  for (const auto &c : cases) {
    setenv("LANG", c.first, 1);
    KeldaTest_configCalls().clear();
    AlienConfig_ready(ac);
    // Guards the index on the next line: taking the first element of an empty list would be
    // undefined.
    ASSERT_FALSE(KeldaTest_configCalls().empty());
    EXPECT_EQ(KeldaTest_configCalls()[0], c.second);
  }
  // No country: the locale is left as it was.
  for (const char *lang : {"C", "POSIX", "en", ""}) {
    setenv("LANG", lang, 1);
    KeldaTest_configCalls().clear();
    AlienConfig_ready(ac);
    // The locale call is normally the first and the time slice the second. Finding the time slice
    // in first place shows that no locale was pushed at all, not even an empty one.
    EXPECT_EQ(KeldaTest_configCalls()[0], "timeSlice(1,40)") << lang;
  }
}

TEST_F(HostConfig, PropertiesPathIsAbsoluteAndCreated) {
  char *path = nullptr;
  // On success the caller holds a path that it gives back through
  // AlienConfig_getPropertiesPathDone, as every successful call in these tests does.
  ASSERT_EQ(AlienConfig_getPropertiesPath(ac, &path), 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), top + "/.config/kelda");
  struct stat st;
  // SetUp made nothing below the home, so a directory found here was made by the call itself,
  // together with the .config above it.
  EXPECT_EQ(stat(path, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may list, enter or change the settings folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  AlienConfig_getPropertiesPathDone(ac, path);

  // XDG_CONFIG_HOME stands in place of HOME/.config, and "kelda" is still added after it. The
  // "cfg" folder does not exist beforehand.
  setenv("XDG_CONFIG_HOME", (top + "/cfg").c_str(), 1);
  ASSERT_EQ(AlienConfig_getPropertiesPath(ac, &path), 0);
  EXPECT_EQ(std::string(path), top + "/cfg/kelda");
  AlienConfig_getPropertiesPathDone(ac, path);
  // A relative XDG variable is ignored.
  setenv("XDG_CONFIG_HOME", "cfg", 1);
  ASSERT_EQ(AlienConfig_getPropertiesPath(ac, &path), 0);
  EXPECT_EQ(std::string(path), top + "/.config/kelda");
  AlienConfig_getPropertiesPathDone(ac, path);
}

// With a file folder, HOME names a place inside it (as the settings path the
// engine is given does): the property file's directory is made there, and
// nothing is made at the bare HOME path outside the folder. A folder that
// does not hold the home's top folder offers no directory and gets none.
TEST_F(HostConfig, PropertiesPathLiesInTheFileFolder) {
  // The process number keeps runs at the same time apart. The name lies directly under the root of
  // the file system, where the test later checks that nothing was made.
  const std::string home = "/kelda-config-home-" + std::to_string(getpid());
  // The home starts with a slash, so it can be joined straight to the file folder: top/files
  // followed by /kelda-config-home-N and /.config/kelda.
  const std::string files = top + "/files", settings = files + home + "/.config/kelda";
  std::filesystem::create_directories(files + home);
  std::filesystem::create_directories(top + "/other");
  setenv("HOME", home.c_str(), 1);
  // Asks for the directory with the given file folder and answers with its full path, or with
  // "(none)" where none is offered.
  auto offered = [&](const char *folder) {
    setenv("KELDA_DIRECTORY", folder, 1);
    // Starts from a pointer that is not null, so that a failing call which leaves the variable
    // alone is told from one that sets it to null.
    char *path = (char *)"untouched";
    int rc = AlienConfig_getPropertiesPath(ac, &path);
    // The offered path may be relative or hold "..", as the folder does in some cases. Resolving
    // it makes every spelling comparable with the one expected path, and it must be done while the
    // current directory is still the one the call saw.
    std::string got = path != nullptr ? std::filesystem::weakly_canonical(path).string() : "(none)";
    if (rc != 0) EXPECT_EQ(path, nullptr) << folder;
    // The text has been copied by now, so the path may be given back. After a failure null is
    // passed, which the call accepts.
    AlienConfig_getPropertiesPathDone(ac, rc == 0 ? path : nullptr);
    return got;
  };
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(top.c_str()), 0);
  const struct {
    std::string folder, expected;
  } cases[] = {
      {files, settings},
      {files + "/", settings},
      {files + "/../files", settings},
      {"files", settings},             // from the current directory
      {top + "/other", "(none)"},       // no home in it
      {"missing", "(none)"},
  };
  for (const auto &c : cases) EXPECT_EQ(offered(c.folder.c_str()), c.expected) << c.folder;
  // The current directory is shared by the whole process, so it is put back before later tests
  // run.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  unsetenv("KELDA_DIRECTORY");
  EXPECT_TRUE(std::filesystem::is_directory(settings));
  EXPECT_TRUE(std::filesystem::is_empty(top + "/other"));
  EXPECT_FALSE(std::filesystem::exists(home));
  std::error_code ignored;
  // Normally there is nothing to remove. This clears up only after a failed check above, and the
  // error code keeps a refusal from throwing.
  std::filesystem::remove_all(home, ignored);
}

// HOME written as a host path inside the file folder names the same place
// as HOME written inside it: the engine is given its paths inside the
// folder, and nothing is made twice over. A home the folder holds in
// neither form is named in one line with the folder.
TEST_F(HostConfig, AHomeInsideTheFileFolderIsTakenInEitherForm) {
  const std::string files = top + "/files";
  std::filesystem::create_directories(files + "/home");
  setenv("KELDA_DIRECTORY", files.c_str(), 1);
  // A host path, a path inside the folder, and a host path with ".." in it: all three must come
  // down to "/home" as seen from inside.
  for (const std::string &home : {files + "/home", std::string("/home"), files + "/../files/home"}) {
    setenv("HOME", home.c_str(), 1);
    std::string settings, documents, problem;
    ASSERT_EQ(AlienConfig_settingsDirectory(&settings), 0);
    ASSERT_EQ(AlienConfig_documentsDirectory(&documents), 0);
    EXPECT_EQ(settings, "/home/.config/kelda") << home;
    EXPECT_EQ(documents, "/home/Documents") << home;
    EXPECT_EQ(AlienConfig_checkHome(&problem), 0) << problem;
    char *path = nullptr;
    ASSERT_EQ(AlienConfig_getPropertiesPath(ac, &path), 0) << home;
    // This call gives the path on the host, with the file folder in front, whereas
    // AlienConfig_settingsDirectory above gave the same place as seen from inside the folder.
    EXPECT_EQ(std::string(path), files + "/home/.config/kelda");
    AlienConfig_getPropertiesPathDone(ac, path);
  }
  // If a host path were taken for one inside the folder, the folder's name would be put before it
  // a second time, and the directories would appear at this doubled path.
  EXPECT_FALSE(std::filesystem::exists(files + files));
  setenv("HOME", (top + "/elsewhere").c_str(), 1);
  std::string problem;
  EXPECT_NE(AlienConfig_checkHome(&problem), 0);
  EXPECT_NE(problem.find(files), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  unsetenv("KELDA_DIRECTORY");
}

// A settings folder reached through a link that leads out of the file
// folder is neither made nor offered: the home is named in one line as
// keeping nothing, and nothing is made outside.
TEST_F(HostConfig, ASettingsFolderBehindALinkOutOfTheFileFolderIsNotMade) {
  const std::string files = top + "/files", outside = top + "/outside";
  std::filesystem::create_directories(files + "/home");
  std::filesystem::create_directories(outside);
  setenv("KELDA_DIRECTORY", files.c_str(), 1);
  setenv("HOME", "/home", 1);
  // First .config itself is the link, then the kelda folder inside a real .config, so a check of
  // just one of the two levels would not pass.
  for (bool deeper : {false, true}) {
    SCOPED_TRACE(deeper ? "kelda" : ".config");
    // Removing a tree takes away a link itself and not what it leads to, so the second round
    // starts clean without touching the outside folder.
    std::filesystem::remove_all(files + "/home/.config");
    if (deeper) {
      std::filesystem::create_directories(files + "/home/.config");
      std::filesystem::create_directory_symlink(outside, files + "/home/.config/kelda");
    } else {
      std::filesystem::create_directory_symlink(outside, files + "/home/.config");
    }
    std::string problem;
    EXPECT_NE(AlienConfig_checkHome(&problem), 0);
    EXPECT_NE(problem.find("cannot be kept"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    char *path = (char *)"untouched";
    EXPECT_NE(AlienConfig_getPropertiesPath(ac, &path), 0);
    EXPECT_EQ(path, nullptr);
    // Had the link been followed, a kelda folder would have appeared here in the first round.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
  }
  // A link that stays inside is followed.
  std::filesystem::remove_all(files + "/home/.config");
  std::filesystem::create_directories(files + "/home/settings");
  std::filesystem::create_directory_symlink(files + "/home/settings", files + "/home/.config");
  std::string problem;
  EXPECT_EQ(AlienConfig_checkHome(&problem), 0) << problem;
  char *path = nullptr;
  ASSERT_EQ(AlienConfig_getPropertiesPath(ac, &path), 0);
  AlienConfig_getPropertiesPathDone(ac, path);
  // The directory is made at the link's target, which shows that the link was followed and not
  // replaced.
  EXPECT_TRUE(std::filesystem::is_directory(files + "/home/settings/kelda"));
  unsetenv("KELDA_DIRECTORY");
}

// A settings folder, or a folder on its way, that is a link to a missing
// folder or a link that loops is said as that, not as leading out of the
// file folder; nothing is made for it.
TEST_F(HostConfig, ALinkToNothingOrALoopIsSaidAsWhatItIs) {
  const std::string files = top + "/files";
  setenv("KELDA_DIRECTORY", files.c_str(), 1);
  setenv("HOME", "/home", 1);
  const std::string config = files + "/home/.config", kelda = config + "/kelda";
  // Each row gives the link to make, what it points to, and the start of the message. The first
  // two put the link at the settings folder itself, the last two at the .config above it, which
  // the message then names as well.
  const struct {
    const char *what;
    std::string link, target, said;
  } cases[] = {
      {"settings to nothing", kelda, files + "/home/gone",
       "the settings folder " + kelda + " is a link to a folder that is missing"},
      {"settings to itself", kelda, kelda, "the settings folder " + kelda + " is a link that loops"},
      {"on the way to nothing", config, files + "/home/gone",
       "the settings folder " + kelda + " is reached through " + config + ", a link to a folder that is missing"},
      {"on the way, a loop", config, config,
       "the settings folder " + kelda + " is reached through " + config + ", a link that loops"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(files);
    std::filesystem::create_directories(files + "/home");
    // For a link at kelda this makes the .config folder around it. For a link at .config the
    // parent is the home, which is there already, and the call does nothing.
    std::filesystem::create_directories(std::filesystem::path(c.link).parent_path());
    // A symbolic link may be made to a name that does not exist, itself included, which is how
    // both the dangling and the looping cases arise.
    std::filesystem::create_directory_symlink(c.target, c.link);
    std::string problem;
    EXPECT_NE(AlienConfig_checkHome(&problem), 0);
    EXPECT_EQ(problem, c.said + ": settings, the document index and unsaved edits cannot be kept");
    char *path = (char *)"untouched";
    EXPECT_NE(AlienConfig_getPropertiesPath(ac, &path), 0);
    EXPECT_EQ(path, nullptr);
    EXPECT_FALSE(std::filesystem::exists(files + "/home/gone"));
  }
  unsetenv("KELDA_DIRECTORY");
}

TEST_F(HostConfig, WithoutAnAbsoluteHomeNoDirectoryIsOffered) {
  // The cast gives all three entries one type, without which the list would not compile. They
  // stand for HOME unset, empty and relative.
  for (const char *home : {(const char *)nullptr, "", "relative/home"}) {
    if (home == nullptr) {
      unsetenv("HOME");
    } else {
      setenv("HOME", home, 1);
    }
    char *path = (char *)"untouched";
    EXPECT_NE(AlienConfig_getPropertiesPath(ac, &path), 0);
    EXPECT_EQ(path, nullptr);
    KeldaTest_configCalls().clear();
    AlienConfig_ready(ac);
    // The settings path, the resource path and the documents folder are the entries built from the
    // home. The searched words occur in the names of just these three settings.
    for (const std::string &call : KeldaTest_configCalls()) {
      EXPECT_EQ(call.find("Path"), std::string::npos) << call;
      EXPECT_EQ(call.find("Folder"), std::string::npos) << call;
    }
#ifdef KELDA_BINCMAPS_DIR
    // The full list of 30 less the three entries that need a home. Without the CMap folder it is
    // 29 less 3, so a new default changes both numbers.
    EXPECT_EQ(KeldaTest_configCalls().size(), 27u); // with the binary CMap folder
#else
    EXPECT_EQ(KeldaTest_configCalls().size(), 26u);
#endif
  }
}

TEST_F(HostConfig, AgentsAndInputType) {
  KeldaTest_setAgentResult(1);
  // The result is the one the double was told to give, so both outcomes reach the caller
  // unchanged.
  EXPECT_EQ(AlienConfig_initialiseAgents(nullptr, ac), 1);
  KeldaTest_setAgentResult(0);
  EXPECT_EQ(AlienConfig_initialiseAgents(nullptr, ac), 0);
  KeldaTest_setAgentResult(1);
  KeldaTest_configCalls().clear();
  AlienConfig_setInputType(ac, QuarelInputType_Key);
  // Setting the input type is accepted without any configuration call being made for it.
  EXPECT_TRUE(KeldaTest_configCalls().empty());
}

} // namespace
