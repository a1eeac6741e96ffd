// The program's data folder: $KORVESSA_HOME when set, else ~/.local/share/korvessa-local. Every file
// the program keeps (database, logs, cached logins, certificates) lives under it.
#pragma once

#include <string>

namespace kv::core {

// The folder path (no trailing slash). The default folder is created (mode 0700) when missing;
// a folder named by KORVESSA_HOME is used as given and never created here.
std::string DataFolder();

// True when the folder comes from KORVESSA_HOME.
bool DataFolderFromEnvironment();

}  // namespace kv::core
