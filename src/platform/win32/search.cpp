// Directory search: the system's listing of one directory, read whole when
// it is opened, in the listing order, with the attribute bits of the
// program and the names in UTF-8; the common delivery (../listing.cpp)
// hands out its entries. A directory that becomes the root of a tree is
// opened first and listed as it was opened (trees.h).

#include "platform/backend.h"
#include "platform/leftovers.h"
#include "platform/listing.h"
#include "platform/platform.h"
#include "platform/tempname.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/syspath.h"
#include "platform/win32/trees.h"
#include "platform/win32/widetext.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace plat {

namespace {

constexpr std::uint32_t KeptBits =
    faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;

// One entry as the listing read it; its name is kept here, and Info.Name
// views it as the entry is delivered.
struct TEntry {
  std::string Name;
  TListedEntry Info;
};

} // namespace

struct TSearchState {
  std::vector<TEntry> Entries; // what it delivers, in order
  TListing Listing;
};

void TSearchStateDeleter::operator()(TSearchState* State) const {
  delete State;
}

namespace {

bool InListingOrder(const TEntry& A, const TEntry& B) {
  return NameBefore(A.Name, B.Name);
}

std::uint32_t PackDosTime(const FILETIME& Utc) {
  FILETIME Local{};
  WORD Date = 0;
  WORD Time = 0;
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToDosDateTime(&Local, &Date, &Time)) {
    return 0;
  }
  return (static_cast<std::uint32_t>(Date) << 16) | Time;
}

TFileState ListedState(const WIN32_FIND_DATAW& Data) {
  TFileState State;
  State.Size = (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
  const std::uint64_t Write =
      (static_cast<std::uint64_t>(Data.ftLastWriteTime.dwHighDateTime) << 32) |
      Data.ftLastWriteTime.dwLowDateTime;
  State.WriteTimeNs = (static_cast<std::int64_t>(Write) - 116444736000000000LL) * 100;
  return State;
}

FILETIME FileTimeOf(const TFileState& State) {
  const std::uint64_t Ticks =
      static_cast<std::uint64_t>(State.WriteTimeNs / 100 + 116444736000000000LL);
  FILETIME Result;
  Result.dwLowDateTime = static_cast<DWORD>(Ticks);
  Result.dwHighDateTime = static_cast<DWORD>(Ticks >> 32);
  return Result;
}

// Fills in what one found entry delivers; false when it is not to be listed
// at all (a link to a file that is not there). 0 or an error code in Error.
bool Describe(const win32::TSystemDir& Dir, const WIN32_FIND_DATAW& Data, TEntry& Entry,
              int& Error) {
  Error = 0;
  const std::uint32_t Attr = Data.dwFileAttributes;
  Entry.Info.Attr = Attr & KeptBits;
  if (Entry.Name == "." || Entry.Name == "..") {
    Entry.Info.Time = PackDosTime(Data.ftLastWriteTime);
    return true;
  }
  if ((Attr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Entry.Info.Time = PackDosTime(Data.ftLastWriteTime);
    if ((Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      Entry.Info.Attr |= faReparsePoint;
      return true;
    }
    // Of a directory, only which one it is (DirIdentity); where that cannot
    // be read, the host cannot tell, and the listing goes on as it was.
    const int Before = plat::LastError();
    TFileState Found;
    if (win32::ReadFileState(Dir.PathOf(Data.cFileName), Found)) {
      Entry.Info.State.Id = Found.Id;
    }
    plat::SetLastError(Before);
    return true;
  }
  // A file: its state read through a handle (which tells which file it is);
  // a link to a file delivers the file it points to.
  if (!win32::ReadFileState(Dir.PathOf(Data.cFileName), Entry.Info.State)) {
    const int Code = LastError();
    if ((Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND)) {
      return false;
    }
    if ((Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || Code != ERROR_SHARING_VIOLATION) {
      Error = Code;
      return true;
    }
    // A file in use by a program that shares nothing: what the listing
    // itself shows of it.
    Entry.Info.State = ListedState(Data);
  }
  const FILETIME Write = FileTimeOf(Entry.Info.State);
  Entry.Info.Time = PackDosTime(Write);
  Entry.Info.Size = static_cast<std::uint32_t>(Entry.Info.State.Size);
  return true;
}

// The code of a listing the system refused. A directory part that names a
// file is reported as the system reports a file on the way to an entry.
int RefusedCode(const std::string& DirPart, DWORD Code) {
  if (Code == ERROR_INVALID_NAME || Code == ERROR_DIRECTORY) {
    std::string Dir = DirPart.empty() ? std::string(".") : DirPart;
    if (Dir.size() > 1 && (Dir.back() == '\\' || Dir.back() == '/')) {
      Dir.pop_back();
    }
    std::uint32_t Attr = 0;
    if (win32::EntryAttributes(Dir, Attr) && (Attr & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return ErrorNotADirectory;
    }
  }
  return static_cast<int>(Code);
}

// What the listing found of the program's temporary files: the empty file
// that holds the new name of a rename not made is not listed, a renamed
// file whose time a note put back is read again; where removal is allowed,
// what ended processes left goes (notes first, since the file a note tells
// of may be a copy).
void SettleLeftovers(const std::string& DirPart, const win32::TSystemDir& Dir,
                     const std::vector<std::string>& Notes, const std::vector<std::string>& Copies,
                     std::vector<TEntry>& Entries) {
  const bool MayRemove = LeftoverRemovalAllowed();
  for (const std::string& Note : Notes) {
    const win32::TNoteFound Found = win32::LookAtNote(DirPart, Note, MayRemove);
    std::erase_if(Entries, [&](const TEntry& Entry) { return Entry.Name == Found.HiddenTo; });
    for (TEntry& Entry : Entries) {
      std::wstring Name;
      if (Entry.Name == Found.TimeBack && win32::ToWide(Entry.Name, Name) &&
          win32::ReadFileState(Dir.PathOf(Name), Entry.Info.State)) {
        const FILETIME Write = FileTimeOf(Entry.Info.State);
        Entry.Info.Time = PackDosTime(Write);
      }
    }
  }
  if (MayRemove) {
    for (const std::string& Copy : Copies) {
      win32::RemoveIfLeftBehind(DirPart + Copy);
    }
  }
}

// Reads the whole listing that the search path Search (in the system's form)
// gives into State; Dir names its entries, whose program paths begin with
// DirPart. 0 or an error code.
int ReadListing(const std::wstring& Search, const std::string& DirPart,
                const win32::TSystemDir& Dir, TSearchState& State) {
  WIN32_FIND_DATAW Data{};
  HANDLE Find = FindFirstFileW(Search.c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    return RefusedCode(DirPart, GetLastError());
  }
  std::vector<TEntry> Dots;
  std::vector<TEntry> Others;
  std::vector<std::string> Notes;
  std::vector<std::string> Copies;
  int Error = 0;
  for (;;) {
    TEntry Entry;
    TTempName Parsed;
    if (!win32::ToUtf8(Data.cFileName, Entry.Name)) {
      // A name that UTF-8 cannot hold (half of a surrogate pair) names
      // nothing, and the listing cannot go on as if the entry were not there.
      Error = LastError();
      break;
    }
    if (ParseTempName(Entry.Name, Parsed)) {
      // A temporary file of the program's own is never shown.
      (Parsed.Kind == TTempKind::tkRenameNote ? Notes : Copies).push_back(Entry.Name);
    } else {
      int EntryError = 0;
      const bool Listed = Describe(Dir, Data, Entry, EntryError);
      if (EntryError != 0) {
        Error = EntryError;
        break;
      }
      if (Listed) {
        (Entry.Name == "." || Entry.Name == ".." ? Dots : Others).push_back(std::move(Entry));
      }
    }
    if (!FindNextFileW(Find, &Data)) {
      const DWORD Code = GetLastError();
      if (Code != ERROR_NO_MORE_FILES) {
        Error = static_cast<int>(Code);
      }
      break;
    }
  }
  ::FindClose(Find);
  if (Error != 0) {
    return Error;
  }
  SettleLeftovers(DirPart, Dir, Notes, Copies, Others);
  std::sort(Others.begin(), Others.end(), InListingOrder);
  std::sort(Dots.begin(), Dots.end(), InListingOrder);
  State.Entries = std::move(Dots);
  State.Entries.insert(State.Entries.end(), std::make_move_iterator(Others.begin()),
                       std::make_move_iterator(Others.end()));
  return 0;
}

// The search path and the directory of its entries: a new root as it was
// opened (through no link), any other directory by its path.
bool SearchForms(const std::string& Path, const std::string& DirPart, std::string_view Pattern,
                 const win32::TNewRoot& Root, std::wstring& Search, win32::TSystemDir& Dir) {
  std::wstring Final;
  std::wstring WidePattern;
  if (Root.Dir.Open() && win32::FinalPath(Root.Dir.Get(), Final) &&
      win32::ToWide(Pattern, WidePattern)) {
    Dir.SetFinal(Final);
    Search = Dir.PathOf(WidePattern);
    return true;
  }
  return win32::SystemSearchPath(Path, Search) && Dir.Set(DirPart);
}

} // namespace

namespace backend {

int OpenSearch(const std::string& Path, std::uint32_t AttrMask, TSearchStatePtr& State) {
  const std::size_t Split = Path.find_last_of("\\:/");
  const std::size_t NameAt = Split == std::string::npos ? 0 : Split + 1;
  const std::string DirPart = Path.substr(0, NameAt);
  win32::TNewRoot Root;
  const bool Held = win32::OpenNewRoot(DirPart.empty() ? std::string(".") : DirPart, Root);
  const int HoldError = Held ? 0 : LastError();
  std::wstring Search;
  win32::TSystemDir Dir;
  if (!SearchForms(Path, DirPart, std::string_view(Path).substr(NameAt), Root, Search, Dir)) {
    return LastError();
  }
  State.reset(new TSearchState);
  State->Listing.Start(AttrMask);
  const int Error = ReadListing(Search, DirPart, Dir, *State);
  if (Error != 0) {
    return Error;
  }
  // A directory that can be listed but not held cannot be a tree's root.
  if (!Held) {
    return HoldError;
  }
  win32::HoldRoot(std::move(Root));
  return 0;
}

TListing& ListingOf(TSearchState& State) {
  return State.Listing;
}

std::size_t EntryCount(const TSearchState& State) {
  return State.Entries.size();
}

int EntryAt(TSearchState& State, std::size_t At, TListedEntry& Entry) {
  const TEntry& Listed = State.Entries[At];
  Entry = Listed.Info;
  Entry.Name = Listed.Name;
  return 0;
}

} // namespace backend

TListingAhead ListTreeAhead(const std::string& /*SearchPath*/, std::uint32_t /*AttrMask*/,
                            std::string_view /*Skipped*/) {
  // A hint only: each listing is read when its search is opened.
  return {};
}

void backend::EndListingAhead(int /*Ticket*/) noexcept {}

} // namespace plat
