#pragma once
// The names under which writeFileAtomic writes a file before renaming it into place:
// "<file>.tmp-<process id>-<counter>". A process killed between the two leaves one behind.
// A name that already exists is never written through: writeFileAtomic creates its temporary
// exclusively and moves on to the next number, so a file or link planted there is left alone.
#include <string>
#include <string_view>

namespace qf::platform {

// The counter of the process's temporary names, shared by every save; each call gives a new number.
unsigned nextTemporaryNumber();
std::string temporaryNameFor(const std::string& path, unsigned long processId, unsigned counter);
// True when `name` (a name within a folder) is one that temporaryNameFor gives for the file `target`.
bool isTemporaryNameOf(std::string_view name, std::string_view target);
// Removes the files of `folder` whose names are temporaries of `target`: nothing else, no folder.
// Only a start may call this, before any save of `target` can be under way.
void removeStaleTemporaries(const std::string& folder, std::string_view target);

}  // namespace qf::platform
