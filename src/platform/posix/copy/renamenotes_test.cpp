// The note of a rename over an empty file that holds the new name, as a
// listing meets it: the empty file is never delivered while the note tells
// of a rename not made, and once the note's maker has ended (and removal is
// allowed) the listing removes it, or gives the renamed file its own time
// back, and then the note.
#include "platform/platform.h"
#include "platform/posix/base/fd.h"
#include "platform/renamenote.h"
#include "platform/tempname.h"
#include "support/fixture.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

constexpr std::time_t Then = 1600000000;

// What one listing delivered: the names in their order, and the packed time in the record of "to",
// 0 when it was not listed.
struct TListed {
  Strings Names;
  std::uint32_t TimeOfTo = 0;
};

TListed Listed(const std::string& Dir) {
  TListed Result;
  plat::TSearchRec Rec;
  for (int Code = plat::FindFirst(Dir + "\\*.*", plat::faAnyFile, Rec); Code == 0;
       Code = plat::FindNext(Rec)) {
    Result.Names.push_back(Rec.Name);
    if (Rec.Name == "to") {
      Result.TimeOfTo = Rec.Time;
    }
  }
  plat::FindClose(Rec);
  return Result;
}

// The same name in each case, so that the cases differ by the lock and the removal setting, not by
// the name.
std::string NoteName() {
  return plat::TempNameText(
      {.Kind = plat::TTempKind::tkRenameNote, .Pid = 1, .Counter = 2, .Machine = 0});
}

// Packed by the program itself, so that the expected time goes through the same conversion as the
// listed one.
std::uint32_t PackedTimeOf(const std::string& HostPath) {
  plat::TSearchRec Rec;
  EXPECT_EQ(plat::FindFirst(fx::Internal(HostPath), plat::faAnyFile, Rec), 0);
  const std::uint32_t Time = Rec.Time;
  plat::FindClose(Rec);
  return Time;
}

// Four cases: the names listed are the same in each, but the files on the disk go only where
// removal is allowed and nobody holds the note.
TEST(RenameNoteListings, TheEmptyFileOfARenameNotMadeIsNeverListedAndGoesWithItsNote) {
  for (const bool MayRemove : {false, true}) {
    for (const bool Held : {false, true}) {
      SCOPED_TRACE(std::string(MayRemove ? "removal allowed" : "a simulation") +
                   (Held ? ", the note held" : ", nobody holding the note"));
      plat::ResetState();
      fx::TTempDir Dir;
      fx::WriteFile(Dir / "from", "12345");
      fx::WriteFile(Dir / "to", "");
      const std::string Note = NoteName();
      // The size matches the five bytes of "from", which is still under its old name: the rename
      // has not happened.
      fx::WriteFile(Dir / Note, plat::NoteText({.From = "from", .To = "to", .Size = 5}));
      plat::posix::TFd Holder(open((Dir / Note).c_str(), O_RDONLY | O_CLOEXEC));
      // A flock belongs to the open file, not to the process, so this one stands against a
      // descriptor the listing opens itself. LOCK_UN on a file without a lock succeeds and changes
      // nothing.
      ASSERT_EQ(flock(Holder.Get(), Held ? LOCK_EX : LOCK_UN), 0);
      plat::SetLeftoverRemoval(MayRemove);
      EXPECT_EQ(Listed(fx::Internal(Dir.Path())).Names, (Strings{".", "..", "from"}));
      const bool Gone = MayRemove && !Held;
      EXPECT_EQ(fx::Exists(Dir / "to"), !Gone);
      EXPECT_EQ(fx::Exists(Dir / Note), !Gone);
      EXPECT_EQ(fx::ReadFile(Dir / "from"), "12345");
    }
  }
  plat::ResetState();
}

// Here "from" is gone and "to" has the noted size, as after a rename that was made; only its time
// is an hour off.
TEST(RenameNoteListings, ARenamedFileGetsItsOwnTimeBackAndATornNoteTellsOfNothing) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "to", "12345");
  fx::SetMtime(Dir / "to", Then + 3600);
  // An empty file with the time the note tells, to compare the listed time of "to" with.
  fx::WriteFile(Dir / "model", "");
  fx::SetMtime(Dir / "model", Then);
  const std::string Note = NoteName();
  fx::WriteFile(
      Dir / Note,
      plat::NoteText(
          {.From = "from", .To = "to", .Size = 5, .WriteTimeNs = std::int64_t{Then} * 1000000000}));
  plat::SetLeftoverRemoval(true);
  const TListed Found = Listed(fx::Internal(Dir.Path()));
  EXPECT_EQ(Found.Names, (Strings{".", "..", "model", "to"}));
  // The listing that puts the time back must deliver it too, not the time it found first.
  EXPECT_EQ(Found.TimeOfTo, PackedTimeOf(Dir / "model"));
  EXPECT_EQ(fx::Mtime(Dir / "to"), Then);
  EXPECT_FALSE(fx::Exists(Dir / Note));

  const std::string Whole = plat::NoteText({.From = "model", .To = "to", .Size = 0});
  // One character short, the note must not be acted on, though both its names exist: "model" and
  // "to" stay, and only the note goes.
  fx::WriteFile(Dir / Note, Whole.substr(0, Whole.size() - 1));
  EXPECT_EQ(Listed(fx::Internal(Dir.Path())).Names, (Strings{".", "..", "model", "to"}));
  EXPECT_FALSE(fx::Exists(Dir / Note));
  EXPECT_EQ(fx::ReadFile(Dir / "to"), "12345");
  plat::ResetState();
}

} // namespace
