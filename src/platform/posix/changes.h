// What the file changes share: the rename that never replaces, the test for
// a read-only file, and what the last copy left behind.
#pragma once

#include "platform/posix/attributes.h"

#include <string>
#include <sys/stat.h>

namespace plat::posix {

// Renames without ever replacing an entry of the new name. Returns 0 or an
// errno value.
int RenameNoReplace(const std::string& From, const std::string& To, bool IsDir);

// A regular file without the owner's write permission.
bool IsReadOnlyFile(const struct stat& St);

// The two files the last copy left behind, as it left them: the attribute
// writes that follow every copy then need not look them up again. Any other
// change forgets them.
struct TCopied {
  std::string Path; // as the program named it; empty when nothing is known
  std::string Host;
  struct stat Stat {};
  int Stored = StoredUnknown; // what is known of user.DOSATTRIB
};
void ForgetCopies();
void RememberCopied(int Which, const std::string& Path, const std::string& Host,
                    const struct stat& St, int Stored);
// The file of that name that the last copy left, or nullptr.
TCopied* Copied(const std::string& Path);

} // namespace plat::posix
