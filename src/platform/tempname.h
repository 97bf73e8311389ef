// The names the program gives its own temporary files in a tree, for both
// backends: a copy on its way into place, and the note that a rename which
// first takes its new name with an empty file leaves beside it while it
// works (renamenote.h). Such a name is ".~mv", the process number and a
// counter in lower-case hexadecimal without leading zeros, "-", the machine
// it was made on in eight lower-case hexadecimal digits (0 where that is
// not known), "-", a check in sixteen, and ".tmp" for a copy or ".ren" for
// a note.
//
// The check is a keyed hash of all the rest that only this program writes.
// A file that a user or another program gave a name of that form (without
// the check, or with a wrong one) is no temporary file of the program's: it
// is an entry like any other, listed and synchronised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class TTempKind : std::uint8_t {
  tkCopy,       // a copy on its way into place
  tkRenameNote, // the note of a rename under way
};

struct TTempName {
  TTempKind Kind = TTempKind::tkCopy;
  std::uint32_t Pid = 0;
  std::uint32_t Counter = 0;
  std::uint32_t Machine = 0; // 0: not known
  bool operator==(const TTempName&) const = default;
};

// The name of the temporary file Name, its check included.
std::string TempNameText(const TTempName& Name);
// Whether Text is exactly such a name with its right check; Name is then
// what it tells.
bool ParseTempName(std::string_view Text, TTempName& Name);

} // namespace plat
