// What the Win32 backend adds to the system's calls: the temporary files of
// copies, names in UTF-8, paths beyond the old limit of 259 characters, the
// console's texts and the roots it holds.
#include "platform/platform.h"
#include "platform/renamenote.h"
#include "platform/tempname.h"
#include "platform/win32/consoletext.h"
#include "platform/win32/leftovers.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct TListed {
  Strings Names;
  int EndCode = 0;
};

TListed Listed(const std::string& Dir) {
  TListed Result;
  plat::TSearchRec Rec;
  int Code = plat::FindFirst(Dir + "\\*.*", plat::faAnyFile, Rec);
  while (Code == 0) {
    Result.Names.push_back(Rec.Name);
    Code = plat::FindNext(Rec);
  }
  plat::FindClose(Rec);
  Result.EndCode = Code;
  return Result;
}

// Makes Link a symbolic link to the directory Target through the host's own
// ln, where the program runs under Wine on a POSIX host: Wine makes no link
// of its own, but shows one of the host's as a reparse point, as Windows
// shows a symbolic link or a junction. Empty, or why no link was made.
std::string HostLink(const std::string& Target, const std::string& Link) {
  using TUnixName = char*(__stdcall*)(const wchar_t*);
  const FARPROC Proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  if (Proc == nullptr) {
    return "a reparse point is made here only through the host of Wine";
  }
  TUnixName UnixName = nullptr;
  static_assert(sizeof UnixName == sizeof Proc);
  std::memcpy(&UnixName, &Proc, sizeof Proc);
  std::string Line = "Z:\\bin\\ln -s";
  for (const std::string& Path : {Target, Link}) {
    char* Unix = UnixName(fx::FsPath(Path).c_str());
    if (Unix == nullptr) {
      return "no host path for " + Path;
    }
    Line += std::string(" \"") + Unix + "\"";
    HeapFree(GetProcessHeap(), 0, Unix);
  }
  std::wstring Command(Line.begin(), Line.end());
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &Startup, &Process)) {
    return "the host's ln cannot be run";
  }
  WaitForSingleObject(Process.hProcess, INFINITE);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  // The host's process may end before Wine sees what it made.
  for (int Try = 0; Try < 50; ++Try) {
    const DWORD Attr = GetFileAttributesW(fx::FsPath(Link).c_str());
    if (Attr != INVALID_FILE_ATTRIBUTES) {
      return (Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "" : "the link is no reparse point here";
    }
    Sleep(20);
  }
  return "the host's ln made no link";
}

TEST(Win32Leftovers, ATemporaryCopyCarriesThisProcessAndTheMark) {
  plat::TTempName Parsed;
  ASSERT_TRUE(plat::ParseTempName(plat::win32::OwnTempName(7), Parsed));
  EXPECT_EQ(Parsed.Kind, plat::TTempKind::tkCopy);
  EXPECT_EQ(Parsed.Pid, static_cast<std::uint32_t>(GetCurrentProcessId()));
  EXPECT_EQ(Parsed.Counter, 7U);
}

// A temporary file of the program's own is never listed; with leave to
// remove, one that nobody holds open goes, and one held open stays. A file
// only named like one is an entry like any other.
TEST(Win32Leftovers, ListingsRemoveOnlyTemporaryFilesThatNobodyHolds) {
  plat::ResetState();
  fx::TTempDir Dir;
  const std::string Left = plat::win32::OwnTempName(1);
  const std::string InUse = plat::win32::OwnTempName(2);
  const std::string Users = ".~mv7ffffff0-1.tmp";
  fx::WriteFile(Dir / Left, "torn");
  fx::WriteFile(Dir / InUse, "in progress");
  fx::WriteFile(Dir / Users, "mine");
  fx::SetAttributes(Dir / Left, fx::atReadOnly);
  const std::string D = fx::Internal(Dir.Path());
  EXPECT_EQ(Listed(D).Names, (Strings{".", "..", Users}));
  Strings All = {Left, InUse, Users};
  std::sort(All.begin(), All.end());
  EXPECT_EQ(fx::EntryNames(Dir.Path()), All);
  plat::TSearchRec Rec;
  EXPECT_EQ(plat::FindFirst(D + "\\" + Left, plat::faAnyFile, Rec), plat::ErrorFileNotFound);
  plat::FindClose(Rec);

  HANDLE Held = CreateFileW(fx::FsPath(Dir / InUse).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Held, INVALID_HANDLE_VALUE);
  plat::SetLeftoverRemoval(true);
  EXPECT_EQ(Listed(D).Names, (Strings{".", "..", Users}));
  Strings Kept = {InUse, Users};
  std::sort(Kept.begin(), Kept.end());
  EXPECT_EQ(fx::EntryNames(Dir.Path()), Kept);
  CloseHandle(Held);
  EXPECT_EQ(Listed(D).Names, (Strings{".", "..", Users}));
  EXPECT_EQ(fx::EntryNames(Dir.Path()), Strings{Users});
  plat::ResetState();
}

// The note of a rename that POSIX runs write where a file system can rename
// only over an entry, on a disk carried here: the empty file that holds the
// new name is never listed, and goes with the note once nobody holds it.
TEST(Win32Leftovers, TheEmptyFileANoteHoldsANameWithIsNeverListed) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "from", "12345");
  fx::WriteFile(Dir / "to", "");
  const std::string Note = plat::TempNameText(
      {.Kind = plat::TTempKind::tkRenameNote, .Pid = 1, .Counter = 2, .Machine = 3});
  fx::WriteFile(Dir / Note, plat::NoteText({.From = "from", .To = "to", .Size = 5}));
  const std::string D = fx::Internal(Dir.Path());
  EXPECT_EQ(Listed(D).Names, (Strings{".", "..", "from"}));
  EXPECT_TRUE(fx::Exists(Dir / "to"));
  plat::SetLeftoverRemoval(true);
  EXPECT_EQ(Listed(D).Names, (Strings{".", "..", "from"}));
  EXPECT_EQ(fx::EntryNames(Dir.Path()), Strings{"from"});
  plat::ResetState();
}

// A name that UTF-8 cannot hold (half of a surrogate pair, which the file
// system keeps as it is) names nothing the program can write: the listing
// ends in an error instead of passing it over.
TEST(Win32Names, ANameUtf8CannotHoldEndsTheListingInAnError) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "a", "a");
  const std::wstring Lone = fx::FsPath(Dir.Path()).native() + L"\\b\xD800.txt";
  HANDLE File = CreateFileW(Lone.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "the file system holds no name with half of a surrogate pair";
  }
  CloseHandle(File);
  const TListed Listing = Listed(fx::Internal(Dir.Path()));
  EXPECT_EQ(Listing.EndCode, ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(plat::LastError(), ERROR_NO_UNICODE_TRANSLATION);
  DeleteFileW(Lone.c_str());
}

// Ж.txt is there, and ж.txt is another name to the program, which folds
// ASCII letters only; the volume (NTFS, and Wine) takes them for one. A copy
// that replaces ж.txt, a new copy and a rename to ж.txt would each land on
// Ж.txt: each fails as onto an entry of another name, and Ж.txt stays.
TEST(Win32Names, ACopyOrRenameOntoANameTheVolumeFoldsFurtherFails) {
  plat::ResetState();
  fx::TTempDir Dir;
  const std::string Capital = "\xD0\x96.txt"; // Ж.txt
  const std::string Small = "\xD0\xB6.txt";   // ж.txt
  fx::WriteFile(Dir / Capital, "theirs");
  if (!fx::Exists(Dir / Small)) {
    GTEST_SKIP() << "the volume takes the two letters for two";
  }
  fx::WriteFile(Dir / "src", "mine");
  const std::string D = fx::Internal(Dir.Path());
  EXPECT_EQ(Listed(D).EndCode, plat::ErrorNoMoreFiles);
  const std::string From = D + "\\src";
  const std::string To = D + "\\" + Small;
  const struct {
    const char* Call;
    std::function<bool()> Make;
  } Rows[] = {
      {"FileCopy over", [&] { return plat::FileCopy(From, To, false); }},
      {"FileCopy new", [&] { return plat::FileCopy(From, To, true); }},
      {"FileMove", [&] { return plat::FileMove(From, To); }},
  };
  for (const auto& Row : Rows) {
    EXPECT_FALSE(Row.Make()) << Row.Call;
    EXPECT_EQ(plat::LastError(), plat::ErrorExists) << Row.Call;
  }
  Strings Kept = {Capital, "src"};
  std::sort(Kept.begin(), Kept.end());
  EXPECT_EQ(fx::EntryNames(Dir.Path()), Kept);
  EXPECT_EQ(fx::ReadFile(Dir / Capital), "theirs");
  plat::ResetState();
}

// Every call takes a path far beyond the 259 characters of the old limit,
// in a tree and outside one; only a name longer than any file system holds
// is refused, as too long.
TEST(Win32Paths, EveryCallTakesAPathBeyondTheOldLimit) {
  for (const bool InTree : {true, false}) {
    SCOPED_TRACE(InTree ? "in a tree" : "in no tree");
    plat::ResetState();
    fx::TTempDir Dir;
    std::string Deep = "deep";
    for (char C = 'a'; C < 'f'; ++C) {
      Deep += "/" + std::string(60, C);
    }
    fx::MakeDirs(Dir / Deep);
    fx::WriteFile(Dir / "src", "s");
    const std::string D = fx::Internal(Dir / Deep);
    ASSERT_GT(D.size(), 300u);
    if (InTree) {
      EXPECT_EQ(Listed(fx::Internal(Dir / "deep")).EndCode, plat::ErrorNoMoreFiles);
    }
    const std::string Src = fx::Internal(Dir / "src");
    std::string Full;
    ASSERT_TRUE(plat::ExpandPath(D + "\\x\\..\\copy", Full));
    EXPECT_EQ(Full, D + "\\copy");
    EXPECT_TRUE(plat::FileCopy(Src, D + "\\copy", true));
    EXPECT_TRUE(plat::FileCopy(Src, D + "\\copy", false));
    EXPECT_TRUE(plat::SetAttributes(D + "\\copy", plat::faHidden));
    EXPECT_TRUE(plat::DirCreate(D + "\\sub"));
    EXPECT_TRUE(plat::DirIsEmpty(D + "\\sub"));
    EXPECT_TRUE(plat::FileMove(D + "\\copy", D + "\\sub\\moved"));
    EXPECT_EQ(Listed(D + "\\sub").Names, (Strings{".", "..", "moved"}));
    EXPECT_EQ(fx::ReadFile(Dir / Deep + "/sub/moved"), "s");
    EXPECT_EQ(fx::Attributes(Dir / Deep + "/sub/moved") & fx::atHidden, fx::atHidden);
    EXPECT_TRUE(plat::FileDelete(D + "\\sub\\moved"));
    EXPECT_TRUE(plat::DirRemove(D + "\\sub"));
    EXPECT_EQ(fx::EntryNames(Dir / Deep), Strings{});

    const std::string TooLong = D + "\\" + std::string(256, 'n');
    const struct {
      const char* Call;
      bool Done;
    } Rows[] = {
        {"FileCopy", plat::FileCopy(Src, TooLong, true)},
        {"DirCreate", plat::DirCreate(TooLong)},
        {"DirIsEmpty", plat::DirIsEmpty(TooLong)},
        {"FileDelete", plat::FileDelete(TooLong)},
    };
    for (const auto& Row : Rows) {
      EXPECT_FALSE(Row.Done) << Row.Call;
    }
    EXPECT_EQ(plat::LastError(), ERROR_FILENAME_EXCED_RANGE);
    plat::TSearchRec Rec;
    EXPECT_EQ(plat::FindFirst(TooLong + "\\*.*", plat::faAnyFile, Rec), ERROR_FILENAME_EXCED_RANGE);
    plat::FindClose(Rec);
    EXPECT_EQ(fx::EntryNames(Dir / Deep), Strings{});
    plat::ResetState();
  }
}

// What the console and a redirected run get of the program's bytes: names
// (UTF-8) as their characters, or in the code page with its substitute for
// what it cannot hold; the frame's bytes as code page 437 shows them, or as
// they are. A run of high bytes cut by the end of a write waits for the next.
TEST(Win32Console, NamesAsTheirCharactersTheFrameAsCodePage437) {
  const struct {
    std::vector<std::string> Writes;
    std::wstring Console;
    std::string Western;  // code page 1252
    std::string Japanese; // code page 932
  } Rows[] = {
      {{"\xC9\xCD\xCD\xBB\r\n"},
       L"\x2554\x2550\x2550\x2557\r\n",
       "\xC9\xCD\xCD\xBB\r\n",
       "\xC9\xCD\xCD\xBB\r\n"},
      {{"caf\xC3\xA9.txt"}, L"caf\xE9.txt", "caf\xE9.txt", "caf?.txt"},
      {{"\\\xE3\x82\xBD\\x"}, L"\\\x30BD\\x", "\\?\\x", "\\\x83\x5C\\x"},
      {{"a\xE6\x97", "\xA5", "b"},
       L"a\x65E5"
       L"b",
       "a?b",
       "a\x93\xFA"
       "b"},
      {{"\xF0\x9F\x98\x80!"}, L"\xD83D\xDE00!", "", ""},
      {{"x\xC4\xC4"}, L"x\x2500\x2500", "x\xC4\xC4", "x\xC4\xC4"},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Writes[0]);
    plat::win32::TConsoleText ForConsole;
    plat::win32::TConsoleText ForWestern;
    plat::win32::TConsoleText ForJapanese;
    std::wstring Console;
    std::string Western;
    std::string Japanese;
    for (std::size_t I = 0; I < Row.Writes.size(); ++I) {
      const bool Last = I + 1 == Row.Writes.size();
      Console += plat::win32::ConsoleChars(ForConsole, Row.Writes[I], Last);
      Western += plat::win32::RedirectedBytes(ForWestern, Row.Writes[I], Last, 1252);
      Japanese += plat::win32::RedirectedBytes(ForJapanese, Row.Writes[I], Last, 932);
    }
    EXPECT_TRUE(Console == Row.Console);
    if (!Row.Western.empty()) {
      EXPECT_EQ(Western, Row.Western);
      EXPECT_EQ(Japanese, Row.Japanese);
    }
  }
}

// A directory of a listed tree replaced by a link to outside it after the
// listing: every change on the way through it fails as one through a link,
// and nothing outside the tree changes. On Windows the link is a symbolic
// link or a junction; under Wine one the host makes.
TEST(Win32Trees, ALinkPutOnTheWayAfterTheListingStopsEveryChange) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "tree/sub");
  fx::MakeDirs(Dir / "outside");
  fx::WriteFile(Dir / "outside/f", "theirs");
  fx::WriteFile(Dir / "src", "s");
  const auto In = [&Dir](const std::string& Relative) {
    return fx::Internal(Dir / ("tree/" + Relative));
  };
  EXPECT_EQ(Listed(fx::Internal(Dir / "tree")).EndCode, plat::ErrorNoMoreFiles);
  EXPECT_EQ(Listed(In("sub")).EndCode, plat::ErrorNoMoreFiles);
  ASSERT_TRUE(RemoveDirectoryW(fx::FsPath(Dir / "tree/sub").c_str()));
  if (const std::string Why = HostLink(Dir / "outside", Dir / "tree/sub"); !Why.empty()) {
    plat::ResetState();
    GTEST_SKIP() << Why;
  }
  const struct {
    const char* Call;
    std::function<bool()> Make;
  } Rows[] = {
      {"FileCopy", [&] { return plat::FileCopy(fx::Internal(Dir / "src"), In("sub\\n"), true); }},
      {"FileCopy over",
       [&] { return plat::FileCopy(fx::Internal(Dir / "src"), In("sub\\f"), false); }},
      {"FileCopy from", [&] { return plat::FileCopy(In("sub\\f"), In("copy"), true); }},
      {"FileDelete", [&] { return plat::FileDelete(In("sub\\f")); }},
      {"SetAttributes", [&] { return plat::SetAttributes(In("sub\\f"), plat::faHidden); }},
      {"FileMove", [&] { return plat::FileMove(In("sub\\f"), In("g")); }},
      {"DirCreate", [&] { return plat::DirCreate(In("sub\\d")); }},
  };
  for (const auto& Row : Rows) {
    EXPECT_FALSE(Row.Make()) << Row.Call;
    EXPECT_EQ(plat::LastError(), plat::ErrorLinkInPath) << Row.Call;
  }
  EXPECT_EQ(fx::EntryNames(Dir / "outside"), Strings{"f"});
  EXPECT_EQ(fx::ReadFile(Dir / "outside/f"), "theirs");
  EXPECT_EQ(fx::Attributes(Dir / "outside/f") & fx::atHidden, 0u);
  EXPECT_EQ(fx::EntryNames(Dir / "tree"), Strings{"sub"});
  plat::ResetState();
}

// A listed root is held: no other program can rename or remove it while the
// platform holds it, and the process's own rename lets it go.
TEST(Win32Trees, AListedRootIsHeldAgainstRenamesAndRemovals) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "tree");
  fx::MakeDirs(Dir / "other");
  const std::wstring Tree = fx::FsPath(Dir / "tree").native();
  const std::wstring Moved = fx::FsPath(Dir / "moved").native();
  EXPECT_EQ(Listed(fx::Internal(Dir / "tree")).EndCode, plat::ErrorNoMoreFiles);
  EXPECT_FALSE(MoveFileW(Tree.c_str(), Moved.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(RemoveDirectoryW(Tree.c_str()));
  EXPECT_TRUE(fx::IsDirectory(Dir / "tree"));
  ASSERT_TRUE(plat::FileMove(fx::Internal(Dir / "tree"), fx::Internal(Dir / "moved")));
  EXPECT_TRUE(MoveFileW(Moved.c_str(), Tree.c_str()));
  EXPECT_EQ(Listed(fx::Internal(Dir / "other")).EndCode, plat::ErrorNoMoreFiles);
  plat::ResetState();
  EXPECT_TRUE(RemoveDirectoryW(fx::FsPath(Dir / "other").native().c_str()));
}

// A change goes to the root as it was listed, wherever it is now: where the
// host lets another program rename a directory above a held root and put a
// new one of the old name in its place, a change lands in the held root or
// fails, never in that new directory. (Wine's calls on an entry of a
// directory that was moved after it was opened work from its old path: its
// copies and renames there fail.)
TEST(Win32Trees, AChangeGoesToTheRootAsListedWhereverItIsNow) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "base/tree/sub");
  fx::WriteFile(Dir / "src", "s");
  EXPECT_EQ(Listed(fx::Internal(Dir / "base/tree")).EndCode, plat::ErrorNoMoreFiles);
  if (!MoveFileW(fx::FsPath(Dir / "base").native().c_str(),
                 fx::FsPath(Dir / "moved").native().c_str())) {
    plat::ResetState();
    GTEST_SKIP() << "the system keeps the directories above a held root from being renamed";
  }
  fx::MakeDirs(Dir / "base/tree/sub");
  const auto In = [&Dir](const std::string& Relative) {
    return fx::Internal(Dir / ("base/tree/" + Relative));
  };
  const struct {
    const char* Call;
    std::function<bool()> Make;
    std::string Made; // below the held root
  } Rows[] = {
      {"DirCreate", [&] { return plat::DirCreate(In("made")); }, "made"},
      {"FileCopy", [&] { return plat::FileCopy(fx::Internal(Dir / "src"), In("sub/new"), true); },
       "sub/new"},
      {"FileMove", [&] { return plat::FileMove(In("made"), In("sub/made")); }, "sub/made"},
  };
  for (const auto& Row : Rows) {
    if (Row.Make()) {
      EXPECT_TRUE(fx::Exists(Dir / ("moved/tree/" + Row.Made))) << Row.Call;
    }
    EXPECT_EQ(fx::EntryNames(Dir / "base/tree"), Strings{"sub"}) << Row.Call;
    EXPECT_EQ(fx::EntryNames(Dir / "base/tree/sub"), Strings{}) << Row.Call;
  }
  plat::ResetState();
}

} // namespace
