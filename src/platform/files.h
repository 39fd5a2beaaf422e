#pragma once
// The per-user configuration folder and whole-file reads and writes.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qf::platform {

// Linux: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config. Windows: %AppData%.
Result<std::string> userConfigDir();
std::string joinPath(std::string_view a, std::string_view b);
// Creates the folder and its missing parents, owner-only; an existing folder is accepted unchanged.
Status makeDirs(const std::string& path);
Result<std::string> readFile(const std::string& path);
bool fileExists(const std::string& path);
// Replaces the file atomically: a temporary file beside it (owner read-write), flushed to disk, then
// renamed over the old one, so a crash leaves either the old or the new content, never a cut-off file.
Status writeFileAtomic(const std::string& path, std::string_view bytes);
// The names of the entries of a folder, without "." and "..".
Result<std::vector<std::string>> listFolder(const std::string& path);
// Removes a file; a folder is never removed.
Status removeFile(const std::string& path);
// Gives the file or folder another name in the same folder; fails rather than replace `to`.
Status renameNoReplace(const std::string& from, const std::string& to);

}  // namespace qf::platform
