// Directory search: the system's listing of one directory, read whole when
// it is opened, in the listing order, with the attribute bits of the
// program; the common delivery (../listing.cpp) hands out its entries.

#include "platform/backend.h"
#include "platform/leftovers.h"
#include "platform/listing.h"
#include "platform/platform.h"
#include "platform/tempname.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/trees.h"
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

TFileState StateOf(const WIN32_FIND_DATAA& Data) {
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
bool Describe(const std::string& DirPart, const WIN32_FIND_DATAA& Data, TEntry& Entry, int& Error) {
  Error = 0;
  Entry.Name = Data.cFileName;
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
    TFileState Dir;
    if (win32::ReadFileState(DirPart + Entry.Name, Dir)) {
      Entry.Info.State.Id = Dir.Id;
    }
    plat::SetLastError(Before);
    return true;
  }
  // A file: its state read through a handle (which tells which file it is);
  // a link to a file delivers the file it points to.
  if (!win32::ReadFileState(DirPart + Entry.Name, Entry.Info.State)) {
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
    Entry.Info.State = StateOf(Data);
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
    const DWORD Attr = GetFileAttributesA(Dir.c_str());
    if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY) == 0) {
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
void SettleLeftovers(const std::string& DirPart, const std::vector<std::string>& Notes,
                     const std::vector<std::string>& Copies, std::vector<TEntry>& Entries) {
  const bool MayRemove = LeftoverRemovalAllowed();
  for (const std::string& Note : Notes) {
    const win32::TNoteFound Found = win32::LookAtNote(DirPart, Note, MayRemove);
    std::erase_if(Entries, [&](const TEntry& Entry) { return Entry.Name == Found.HiddenTo; });
    for (TEntry& Entry : Entries) {
      if (Entry.Name == Found.TimeBack &&
          win32::ReadFileState(DirPart + Entry.Name, Entry.Info.State)) {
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

// Reads the whole listing of Path into State. 0 or an error code.
int ReadListing(const std::string& Path, const std::string& DirPart, TSearchState& State) {
  WIN32_FIND_DATAA Data{};
  HANDLE Find = FindFirstFileA(Path.c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    return RefusedCode(DirPart, GetLastError());
  }
  std::vector<TEntry> Dots;
  std::vector<TEntry> Others;
  std::vector<std::string> Notes;
  std::vector<std::string> Copies;
  int Error = 0;
  for (;;) {
    const std::string_view Name = Data.cFileName;
    TTempName Parsed;
    if (Name.find('?') != std::string_view::npos) {
      // A name that the code page cannot hold comes with question marks
      // in its place: it names nothing, and the listing cannot go on as if
      // the entry were not there.
      Error = ERROR_NO_UNICODE_TRANSLATION;
      break;
    }
    if (ParseTempName(Name, Parsed)) {
      // A temporary file of the program's own is never shown.
      (Parsed.Kind == TTempKind::tkRenameNote ? Notes : Copies).emplace_back(Name);
    } else {
      TEntry Entry;
      int EntryError = 0;
      const bool Listed = Describe(DirPart, Data, Entry, EntryError);
      if (EntryError != 0) {
        Error = EntryError;
        break;
      }
      if (Listed) {
        (Entry.Name == "." || Entry.Name == ".." ? Dots : Others).push_back(std::move(Entry));
      }
    }
    if (!FindNextFileA(Find, &Data)) {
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
  SettleLeftovers(DirPart, Notes, Copies, Others);
  std::sort(Others.begin(), Others.end(), InListingOrder);
  std::sort(Dots.begin(), Dots.end(), InListingOrder);
  State.Entries = std::move(Dots);
  State.Entries.insert(State.Entries.end(), std::make_move_iterator(Others.begin()),
                       std::make_move_iterator(Others.end()));
  return 0;
}

} // namespace

namespace backend {

int OpenSearch(const std::string& Path, std::uint32_t AttrMask, TSearchStatePtr& State) {
  if (!win32::PathFits(Path)) {
    return LastError();
  }
  const std::size_t Split = Path.find_last_of("\\:/");
  const std::string DirPart =
      Split == std::string::npos ? std::string() : Path.substr(0, Split + 1);
  State.reset(new TSearchState);
  State->Listing.Start(AttrMask);
  const int Error = ReadListing(Path, DirPart, *State);
  if (Error == 0) {
    win32::NoteListed(DirPart.empty() ? std::string(".") : DirPart);
  }
  return Error;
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
