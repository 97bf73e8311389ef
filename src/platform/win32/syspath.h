// Paths as the system's calls take them. A path goes to the system as the
// program wrote it while it is short; from the length at which the system
// starts to refuse paths (248 characters, the limit of a directory to
// create) it goes as its full path in the \\?\ form (\\?\UNC\ for a share),
// which the system takes up to 32767 characters without a setting of its
// own. The program never sees that form: it keeps its paths as written.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace plat::win32 {

// The form of Path for the system's calls; false with the error of a path
// that is no text or too long even for the \\?\ form.
bool SystemPath(const std::string& Path, std::wstring& System);
// The same for a search: a directory part and a pattern, which the system
// is to match as it stands (a long path's directory part alone is made
// full).
bool SystemSearchPath(const std::string& Path, std::wstring& System);
// The full path of Path (the system's GetFullPathNameW), "." and ".."
// resolved and "/" taken as a separator, in the program's form.
bool FullPath(const std::string& Path, std::string& Full);
// The same in the system's text.
bool FullPathWide(const std::wstring& Path, std::wstring& Full);
// The path of the open entry Handle, as the system finds it now (through no
// link), in the \\?\ form; false with the system's error.
bool FinalPath(HANDLE Handle, std::wstring& Final);

// A directory whose entries are named to the system one after the other:
// each entry's path goes in the form SystemPath gives it, without working
// out the directory's full path again for each.
class TSystemDir {
public:
  // The directory part Dir of a program path (ending in its separator, or
  // empty for the current directory).
  bool Set(const std::string& Dir);
  // The directory at Final, a path in the \\?\ form (FinalPath).
  void SetFinal(const std::wstring& Final);
  // The path of the entry Name in it.
  std::wstring PathOf(std::wstring_view Name) const;

private:
  std::wstring Given;         // as the program wrote it
  std::wstring Long;          // its full path in the \\?\ form, with a closing separator
  std::size_t FullLength = 0; // the length of its full path
};

} // namespace plat::win32
