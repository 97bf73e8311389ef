// The note of a rename that can only be made over an entry (a file system
// with neither a rename that refuses to replace nor second links to a file,
// as FAT and exFAT are through their FUSE drivers). Such a rename first
// takes the new name with an empty file, made only where nothing has that
// name, and then renames the file over it. Its note is written beside them,
// under a temporary name of the program's own (tempname.h), before the empty
// file is made, and goes only once the file is in place with its own time:
// whatever a process ended on the way leaves, the note tells what it is. The
// empty file that holds a name is never taken for data, and a renamed file
// that a driver gave the time of its rename gets its own back.
//
// The format and what a listing does about a note are the same for both
// backends (a stick written on one may be read on the other); each backend
// reads the entries and makes the changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct TRenameNote {
  std::string From;             // the file renamed: a name in the note's directory
  std::string To;               // its new name there
  std::uint64_t Size = 0;       // the file's size
  std::int64_t WriteTimeNs = 0; // and its last write, nanoseconds since 1970 (UTC)
  bool operator==(const TRenameNote&) const = default;
};

// The contents of the note's file.
std::string NoteText(const TRenameNote& Note);
// Whether Text is the whole of such contents; a note cut short by the end of
// its maker is not.
bool ParseNote(std::string_view Text, TRenameNote& Note);

// One of the two entries a note names, as it is now.
struct TNotedEntry {
  bool Exists = false;
  bool IsFile = false; // a regular file (not a link, not a directory)
  std::uint64_t Size = 0;
  std::int64_t WriteTimeNs = 0;
};

// What becomes of a note and the entries it names.
struct TNoteSteps {
  bool HideTo = false;      // To is the empty file that holds the name: no listing shows it
  bool RemoveTo = false;    // and it goes
  bool PutTimeBack = false; // To is the renamed file, whose time is to be the note's
  bool RemoveNote = false;
};

// The steps for Note, with From read before To and again after it (an
// entry renamed meanwhile is seen gone). Ended: the note's maker has ended,
// and the listing may remove what it left; else only what no listing is to
// show is told.
TNoteSteps NoteSteps(const TRenameNote& Note, const TNotedEntry& FromBefore, const TNotedEntry& To,
                     const TNotedEntry& FromAfter, bool Ended);

} // namespace plat
