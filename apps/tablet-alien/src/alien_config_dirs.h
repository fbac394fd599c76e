// The host's directories: absolute paths under the user's home, in the XDG
// layout, as the engine names them inside its file folder (KELDA_DIRECTORY).
// HOME (and an XDG variable) may be written either way: as a host path that
// lies inside the file folder, or as the path inside it. Each answers 0 with
// the path, or -1 (path untouched) when HOME is not set to an absolute path.
#pragma once

#include <string>

// $HOME inside the file folder.
int AlienConfig_homeDirectory(std::string *path);
// $XDG_CONFIG_HOME/kelda, or $HOME/.config/kelda: settings and property
// files.
int AlienConfig_settingsDirectory(std::string *path);
// $XDG_DATA_HOME/kelda, or $HOME/.local/share/kelda: the application's own
// data.
int AlienConfig_dataDirectory(std::string *path);
// $HOME/Documents: the user's documents.
int AlienConfig_documentsDirectory(std::string *path);
// <the program's folder>/uimodel/system: the system UI model installed
// beside the viewer program. -1 when the program's path cannot be read.
int AlienConfig_uiModelDirectory(std::string *path);
// 0 when the settings directory can be reached in the file folder;
// otherwise (no absolute home, or one the file folder does not hold: the
// settings then stay in memory) -1 with one line that names HOME (and the
// file folder) and says that nothing is kept.
int AlienConfig_checkHome(std::string *problem);
// 0 when the documents directory is a folder in the file folder (or there
// is no home); otherwise -1 with one line saying that My documents is
// empty because its folder is missing.
int AlienConfig_checkDocuments(std::string *problem);
// 0 when the documents directory can lie in the file folder (or there is
// no home); otherwise (a home the file folder does not hold) -1 with one
// line saying that My documents is not shown: the engine is then given no
// documents folder.
int AlienConfig_checkDocumentsPlace(std::string *problem);
