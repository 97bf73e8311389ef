// What the Win32 backend adds to the system's calls: the temporary files of
// copies, names that the code page cannot hold, and paths longer than the
// system takes.
#include "platform/platform.h"
#include "platform/renamenote.h"
#include "platform/tempname.h"
#include "platform/win32/leftovers.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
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

  HANDLE Held = CreateFileA((Dir / InUse).c_str(), GENERIC_READ,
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

// A name that the code page cannot hold comes back from the system with
// question marks; the listing ends in an error instead of passing it over.
TEST(Win32Names, ANameTheCodePageCannotHoldEndsTheListingInAnError) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "a", "a");
  std::wstring Wide(Dir.Path().begin(), Dir.Path().end());
  Wide += L"\\b\x4E00.txt";
  HANDLE File = CreateFileW(Wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  CloseHandle(File);
  if (GetACP() == CP_UTF8) {
    GTEST_SKIP() << "the code page holds every name";
  }
  const TListed Listing = Listed(fx::Internal(Dir.Path()));
  EXPECT_EQ(Listing.EndCode, ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(plat::LastError(), ERROR_NO_UNICODE_TRANSLATION);
}

// Where the system takes no path beyond 259 characters, every call that
// takes one says so, instead of cutting it short or failing it as missing.
TEST(Win32Paths, APathLongerThanTheSystemTakesIsRefusedAsTooLong) {
  if (fx::Has(fx::TGap::LongPaths)) {
    GTEST_SKIP() << "the system takes long paths";
  }
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "src", "s");
  const std::string Src = fx::Internal(Dir / "src");
  const std::string Long = fx::Internal(Dir.Path()) + "\\" + std::string(300, 'n');
  std::string Full;
  plat::SetLastError(0);
  EXPECT_FALSE(plat::ExpandPath(Long, Full));
  EXPECT_EQ(plat::LastError(), ERROR_FILENAME_EXCED_RANGE);
  const struct {
    const char* Call;
    bool Done;
  } Rows[] = {
      {"FileCopy", plat::FileCopy(Src, Long, true)},
      {"FileMove", plat::FileMove(Src, Long)},
      {"DirCreate", plat::DirCreate(Long)},
      {"SetAttributes", plat::SetAttributes(Long, 0)},
      {"DirIsEmpty", plat::DirIsEmpty(Long)},
  };
  for (const auto& Row : Rows) {
    EXPECT_FALSE(Row.Done) << Row.Call;
  }
  plat::SetLastError(0);
  EXPECT_FALSE(plat::FileDelete(Long));
  EXPECT_EQ(plat::LastError(), ERROR_FILENAME_EXCED_RANGE);
  plat::TSearchRec Rec;
  EXPECT_EQ(plat::FindFirst(Long + "\\*.*", plat::faAnyFile, Rec), ERROR_FILENAME_EXCED_RANGE);
  plat::FindClose(Rec);
  EXPECT_EQ(fx::EntryNames(Dir.Path()), Strings{"src"});
}

} // namespace
