/*
 * Keeps a small note file beside a rename and later acts on what it says. The maker writes the
 * note through TNoteHeld, whose end removes it. Listings go through NameHeldBy, which only reads,
 * or SettleNote, which changes the directory and takes the note away last. Both readers parse the
 * note and compare it with what its two names show now; NoteSteps turns that into the steps to
 * take.
 */
#include "platform/posix/copy/renamenotes.h"

#include "platform/leftovers.h"
#include "platform/posix/copy/leftovers.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// The most a note holds: two names and two numbers.
constexpr std::size_t NoteLimit = 1024;

int WriteAll(int Fd, const std::string& Text) {
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t Put = write(Fd, Text.data() + Done, Text.size() - Done);
    if (Put < 0 && errno == EINTR) {
      continue;
    }
    // A write that takes nothing would repeat without end, so it counts as EIO.
    if (Put <= 0) {
      return Put < 0 ? errno : EIO;
    }
    Done += static_cast<std::size_t>(Put);
  }
  return 0;
}

// The note open on Fd; false when it is no whole note.
bool ReadNote(int Fd, TRenameNote& Note) {
  // The one byte beyond the limit shows a file that is too long: 1025 bytes read fail the check
  // below, while 1024 may still be a note.
  std::string Text(NoteLimit + 1, '\0');
  std::size_t Got = 0;
  while (Got < Text.size()) {
    const ssize_t N = pread(Fd, Text.data() + Got, Text.size() - Got, static_cast<off_t>(Got));
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      if (N < 0) {
        return false;
      }
      break;
    }
    Got += static_cast<std::size_t>(N);
  }
  Text.resize(Got);
  return Got <= NoteLimit && ParseNote(Text, Note);
}

// A link is described itself, not what it points to, so it does not count as a regular file.
TNotedEntry EntryNow(int Dir, const std::string& Name) {
  TNotedEntry Entry;
  struct stat St {};
  if (fstatat(Dir, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0) {
    Entry.Exists = true;
    Entry.IsFile = S_ISREG(St.st_mode);
    Entry.Size = static_cast<std::uint64_t>(St.st_size);
    Entry.WriteTimeNs =
        static_cast<std::int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  } else if (errno != ENOENT) {
    // What cannot be read is taken to be there, as it may be.
    Entry.Exists = true;
  }
  return Entry;
}

// The rename may happen between these looks. From is looked at on both sides of To, so that a From
// that vanishes meanwhile shows up as a difference between the two.
TNoteSteps StepsNow(int Dir, const TRenameNote& Note, bool Ended) {
  const TNotedEntry FromBefore = EntryNow(Dir, Note.From);
  const TNotedEntry To = EntryNow(Dir, Note.To);
  const TNotedEntry FromAfter = EntryNow(Dir, Note.From);
  return NoteSteps(Note, FromBefore, To, FromAfter, Ended);
}

} // namespace

TNoteHeld::~TNoteHeld() {
  if (!Name.empty()) {
    unlinkat(DirFd, Name.c_str(), 0);
  }
}

int TNoteHeld::Write(const TRenameNote& Note) {
  std::string Made;
  int Error = MakeHeldTemp(DirFd, TTempKind::tkRenameNote, Made, Fd);
  if (Error != 0) {
    return Error;
  }
  // Set only once the file exists: until then the destructor has nothing to unlink.
  Name = Made;
  Error = WriteAll(Fd.Get(), NoteText(Note));
  if (Error != 0) {
    unlinkat(DirFd, Name.c_str(), 0);
    Name.clear();
  }
  return Error;
}

std::string NameHeldBy(int Dir, const std::string& NoteName) {
  // O_NONBLOCK keeps the open from waiting on a pipe of that name, and O_NOFOLLOW refuses a link.
  const TFd Fd(openat(Dir, NoteName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  TRenameNote Note;
  if (!Fd.IsOpen() || !ReadNote(Fd.Get(), Note)) {
    return {};
  }
  return StepsNow(Dir, Note, false).HideTo ? Note.To : std::string();
}

std::string SettleNote(int Dir, const std::string& NoteName, const TTempName& Parsed) {
  TFd Held;
  if (!LeftoverRemovalAllowed() || !LeftBehind(Dir, NoteName, Parsed, Held)) {
    return {};
  }
  TRenameNote Note;
  std::string TimeBack;
  if (ReadNote(Held.Get(), Note)) {
    const TNoteSteps Steps = StepsNow(Dir, Note, true);
    // ENOENT is as good as success here, since the name is already gone.
    if (Steps.RemoveTo && unlinkat(Dir, Note.To.c_str(), 0) != 0 && errno != ENOENT) {
      // The note stays, and with it what it tells of the empty file.
      return {};
    }
    if (Steps.PutTimeBack) {
      constexpr std::int64_t PerSecond = 1000000000;
      std::int64_t Seconds = Note.WriteTimeNs / PerSecond;
      // Division rounds toward zero, but the nanoseconds must not be negative. For -1 ns it gives
      // 0 seconds and a remainder of -1; one second less makes that -1 s and 999999999 ns.
      if (Note.WriteTimeNs % PerSecond < 0) {
        --Seconds;
      }
      const timespec Time = {static_cast<time_t>(Seconds),
                             static_cast<long>(Note.WriteTimeNs - Seconds * PerSecond)};
      const timespec Times[2] = {Time, Time};
      if (utimensat(Dir, Note.To.c_str(), Times, AT_SYMLINK_NOFOLLOW) == 0) {
        TimeBack = Note.To;
      }
    }
    if (!Steps.RemoveNote) {
      return TimeBack;
    }
  }
  // A note cut short by the end of its maker was written before anything
  // else was made: it tells of nothing.
  unlinkat(Dir, NoteName.c_str(), 0);
  return TimeBack;
}

} // namespace plat::posix
