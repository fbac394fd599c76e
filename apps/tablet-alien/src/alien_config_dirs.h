// The host's directories: absolute paths under the user's home, in the XDG
// layout. Each answers 0 with the path, or -1 (path untouched) when HOME is
// not set to an absolute path.
#pragma once

#include <string>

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
