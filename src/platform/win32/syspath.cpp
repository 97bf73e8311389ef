#include "platform/win32/syspath.h"

#include "platform/win32/widetext.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <string_view>

namespace plat::win32 {

namespace {

// From this length on, some call of the system refuses a path that is not
// in the \\?\ form.
constexpr std::size_t LongFrom = MAX_PATH - 12;
// The longest path in that form, the terminating zero not counted.
constexpr std::size_t LongestPath = 32767;
// The longest name a file system of Windows holds.
constexpr std::size_t LongestName = 255;

bool StartsWith(std::wstring_view Text, std::wstring_view Start) {
  return Text.substr(0, Start.size()) == Start;
}

// Full, a full path, in the \\?\ form: a drive path behind \\?\, a share
// behind \\?\UNC\; a path of a device or one in that form already as it is.
std::wstring LongForm(const std::wstring& Full) {
  if (StartsWith(Full, L"\\\\?\\") || StartsWith(Full, L"\\\\.\\")) {
    return Full;
  }
  if (StartsWith(Full, L"\\\\")) {
    return L"\\\\?\\UNC\\" + Full.substr(2);
  }
  return L"\\\\?\\" + Full;
}

// Whether every name of Path fits the file systems; false with the error of
// a path that is too long, as the system's calls report a name too long for
// them.
bool NamesFit(std::wstring_view Path) {
  std::size_t Start = 0;
  for (;;) {
    const std::size_t End = Path.find_first_of(L"\\/", Start);
    const std::size_t Length = (End == std::wstring_view::npos ? Path.size() : End) - Start;
    if (Length > LongestName) {
      return Fail(ERROR_FILENAME_EXCED_RANGE);
    }
    if (End == std::wstring_view::npos) {
      return true;
    }
    Start = End + 1;
  }
}

// Wide itself while its full path is short, else that full path in the long
// form.
bool ForSystem(const std::wstring& Wide, std::wstring& System) {
  std::wstring Full;
  if (!NamesFit(Wide) || !FullPathWide(Wide, Full)) {
    return false;
  }
  if (Full.size() < LongFrom) {
    System = Wide;
    return true;
  }
  System = LongForm(Full);
  return System.size() <= LongestPath || Fail(ERROR_FILENAME_EXCED_RANGE);
}

} // namespace

bool FullPathWide(const std::wstring& Path, std::wstring& Full) {
  if (Path.size() > LongestPath) {
    return Fail(ERROR_FILENAME_EXCED_RANGE);
  }
  std::wstring Buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length =
        GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Buffer.size()), Buffer.data(), nullptr);
    if (Length == 0) {
      return Fail();
    }
    if (Length < Buffer.size()) {
      Buffer.resize(Length);
      Full = std::move(Buffer);
      return true;
    }
    Buffer.resize(Length + 1);
  }
}

bool FullPath(const std::string& Path, std::string& Full) {
  std::wstring Wide;
  std::wstring WideFull;
  return ToWide(Path, Wide) && FullPathWide(Wide, WideFull) && ToUtf8(WideFull, Full);
}

bool SystemPath(const std::string& Path, std::wstring& System) {
  std::wstring Wide;
  return ToWide(Path, Wide) && ForSystem(Wide, System);
}

bool SystemSearchPath(const std::string& Path, std::wstring& System) {
  std::wstring Wide;
  if (!ToWide(Path, Wide) || !NamesFit(Wide)) {
    return false;
  }
  const std::size_t Split = Wide.find_last_of(L"\\:/");
  std::wstring FullDir;
  if (Split == std::wstring::npos) {
    System = Wide;
    return true;
  }
  if (!FullPathWide(Wide.substr(0, Split + 1), FullDir)) {
    return false;
  }
  const std::wstring_view Pattern = std::wstring_view(Wide).substr(Split + 1);
  if (FullDir.size() + Pattern.size() < LongFrom) {
    System = Wide;
    return true;
  }
  // The full path of a directory part keeps its closing separator.
  if (FullDir.back() != L'\\') {
    FullDir += L'\\';
  }
  System = LongForm(FullDir);
  System += Pattern;
  return System.size() <= LongestPath || Fail(ERROR_FILENAME_EXCED_RANGE);
}

bool FinalPath(HANDLE Handle, std::wstring& Final) {
  std::wstring Buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length =
        GetFinalPathNameByHandleW(Handle, Buffer.data(), static_cast<DWORD>(Buffer.size()), 0);
    if (Length == 0) {
      return Fail();
    }
    if (Length < Buffer.size()) {
      Buffer.resize(Length);
      Final = std::move(Buffer);
      return true;
    }
    Buffer.resize(Length + 1);
  }
}

bool TSystemDir::Set(const std::string& Dir) {
  std::wstring Full;
  if (!ToWide(Dir, Given) || !FullPathWide(Given.empty() ? std::wstring(L".\\") : Given, Full)) {
    return false;
  }
  if (Full.back() != L'\\') {
    Full += L'\\';
  }
  FullLength = Full.size();
  Long = LongForm(Full);
  return true;
}

void TSystemDir::SetFinal(const std::wstring& Final) {
  Given.clear();
  Long = Final;
  if (Long.back() != L'\\') {
    Long += L'\\';
  }
  // Every entry is named in that form.
  FullLength = LongFrom;
}

std::wstring TSystemDir::PathOf(std::wstring_view Name) const {
  std::wstring Path = FullLength + Name.size() < LongFrom ? Given : Long;
  Path += Name;
  return Path;
}

} // namespace plat::win32
