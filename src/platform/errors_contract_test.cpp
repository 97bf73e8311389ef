// The codes that failed changes leave, and that a failed change changes
// nothing; a call that succeeds leaves the last code alone.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Runs the platform's changing calls against a small tree of files and directories that is built
// anew for each test. One test walks a table of calls that must fail, all on the same tree, which
// works because a refused call leaves the tree as the next row needs it. The other test runs a
// chain of calls that must succeed, where later steps use what earlier ones made.
class ErrorContract : public ct::TPlatformTest {
protected:
  // The rows rely on "gone", "new" and "nodir" not being made here. Several name these lower-case
  // entries in another case ("FILE", "Src", "Dir"), so they also test the match without regard to
  // case.
  void SetUp() override {
    TPlatformTest::SetUp();
    fx::WriteFile(Host("file"), "f");
    fx::WriteFile(Host("src"), "s");
    fx::WriteFile(Host("ro"), "r");
    // Without the read-only bit, the copy over "RO" and the deletion of "ro" would succeed instead
    // of ending in ErrorAccessDenied.
    fx::SetAttributes(Host("ro"), fx::atReadOnly | fx::atArchive);
    fx::MakeDirs(Host("dir"));
    // Keeps "dir" from being empty, which the DirRemove row needs for ErrorDirNotEmpty.
    fx::WriteFile(Host("dir/inner"), "i");
    fx::MakeDirs(Host("empty"));
  }
};

TEST_F(ErrorContract, EachFailureLeavesItsCodeAndChangesNothing) {
  struct TRow {
    const char* Call;
    std::function<bool()> Make;
    int Code;
  };
  const auto P = [this](const char* Relative) { return Path(Relative); };
  // FileCopy's last argument decides which refusal is reached: with true, the directory "Dir"
  // gives ErrorExists; with false, "dir" gives ErrorIsDirectory.
  const TRow Rows[] = {
      {"FileCopy from a missing file", [&] { return plat::FileCopy(P("gone"), P("new"), true); },
       plat::ErrorNotFound},
      {"FileCopy into a missing directory",
       [&] { return plat::FileCopy(P("src"), P("nodir/new"), true); }, plat::ErrorPathNotFound},
      {"FileCopy below a file", [&] { return plat::FileCopy(P("src"), P("file/new"), true); },
       plat::ErrorNotADirectory},
      {"FileCopy onto a file", [&] { return plat::FileCopy(P("src"), P("FILE"), true); },
       plat::ErrorExists},
      {"FileCopy onto a directory", [&] { return plat::FileCopy(P("src"), P("Dir"), true); },
       plat::ErrorExists},
      {"FileCopy over a read-only file", [&] { return plat::FileCopy(P("src"), P("RO"), false); },
       plat::ErrorAccessDenied},
      {"FileCopy over a directory", [&] { return plat::FileCopy(P("src"), P("dir"), false); },
       plat::ErrorIsDirectory},
      {"FileCopy from a directory", [&] { return plat::FileCopy(P("dir"), P("new"), false); },
       plat::ErrorIsDirectory},
      {"FileMove of a missing entry", [&] { return plat::FileMove(P("gone"), P("new")); },
       plat::ErrorNotFound},
      {"FileMove into a missing directory", [&] { return plat::FileMove(P("file"), P("nodir/x")); },
       plat::ErrorPathNotFound},
      {"FileMove onto an entry", [&] { return plat::FileMove(P("file"), P("Src")); },
       plat::ErrorExists},
      {"FileDelete of a missing file", [&] { return plat::FileDelete(P("gone")); },
       plat::ErrorNotFound},
      {"FileDelete in a missing directory", [&] { return plat::FileDelete(P("nodir/x")); },
       plat::ErrorPathNotFound},
      {"FileDelete below a file", [&] { return plat::FileDelete(P("file/x")); },
       plat::ErrorNotADirectory},
      {"FileDelete of a read-only file", [&] { return plat::FileDelete(P("ro")); },
       plat::ErrorAccessDenied},
      {"FileDelete of a directory", [&] { return plat::FileDelete(P("dir")); },
       plat::ErrorIsDirectory},
      {"SetAttributes of a missing entry", [&] { return plat::SetAttributes(P("gone"), 0); },
       plat::ErrorNotFound},
      {"SetAttributes in a missing directory", [&] { return plat::SetAttributes(P("nodir/x"), 0); },
       plat::ErrorPathNotFound},
      {"DirCreate over a directory", [&] { return plat::DirCreate(P("DIR")); }, plat::ErrorExists},
      {"DirCreate over a file", [&] { return plat::DirCreate(P("File")); }, plat::ErrorExists},
      {"DirCreate in a missing directory", [&] { return plat::DirCreate(P("nodir/new")); },
       plat::ErrorPathNotFound},
      {"DirCreate below a file", [&] { return plat::DirCreate(P("file/new")); },
       plat::ErrorNotADirectory},
      {"DirRemove of a missing directory", [&] { return plat::DirRemove(P("gone")); },
       plat::ErrorNotFound},
      {"DirRemove of a directory with entries", [&] { return plat::DirRemove(P("Dir")); },
       plat::ErrorDirNotEmpty},
  };
  for (const TRow& Row : Rows) {
    const auto Before = ct::Snapshot(Dir.Path());
    // Clears the code of the row before: two neighbouring rows expect ErrorExists, and the second
    // could otherwise pass on the first one's code.
    plat::SetLastError(0);
    EXPECT_FALSE(Row.Make()) << Row.Call;
    EXPECT_EQ(plat::LastError(), Row.Code)
        << Row.Call << ": " << plat::ErrorText(plat::LastError());
    EXPECT_EQ(ct::Snapshot(Dir.Path()), Before) << Row.Call;
  }
}

TEST_F(ErrorContract, ACallThatSucceedsLeavesTheLastCodeAlone) {
  // A code other than 0, so that a call which resets the last error on success is noticed.
  const int Earlier = plat::ErrorDirNotEmpty;
  // The order matters: "copy" is made, hidden, replaced (hence false there), renamed to "moved"
  // and deleted; "made" must exist before DirRemove.
  const std::function<bool()> Calls[] = {
      [&] { return plat::FileCopy(Path("src"), Path("copy"), true); },
      [&] { return plat::SetAttributes(Path("copy"), plat::faHidden); },
      [&] { return plat::FileCopy(Path("src"), Path("copy"), false); },
      [&] { return plat::FileMove(Path("copy"), Path("moved")); },
      [&] { return plat::FileDelete(Path("moved")); },
      [&] { return plat::DirCreate(Path("made")); },
      [&] { return plat::DirRemove(Path("made")); },
      [&] {
        plat::TSearchRec Rec;
        // Stops after two entries, because reaching the end of the listing would itself set
        // ErrorNoMoreFiles.
        const bool Found =
            plat::FindFirst(Path("*.*"), plat::faAnyFile, Rec) == 0 && plat::FindNext(Rec) == 0;
        plat::FindClose(Rec);
        return Found;
      },
  };
  int Step = 0;
  for (const auto& Call : Calls) {
    // Set again each time, so that one call that changes the code does not fail the later ones
    // too.
    plat::SetLastError(Earlier);
    EXPECT_TRUE(Call()) << "call " << Step;
    EXPECT_EQ(plat::LastError(), Earlier) << "call " << Step;
    ++Step;
  }
}

} // namespace
