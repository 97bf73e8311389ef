// The program's own temporary files (../tempname.h) on Win32, the state of
// a file as a search delivers it, and what becomes of a temporary file that
// an interrupted process left behind.
//
// A temporary copy is held open by its maker from the moment it is made
// until it is put in place or goes: by the system's copy while it is
// written, and by a handle of the maker's own after that. A listing takes
// one for left behind only when it can open it with no sharing at all,
// which the system (a file server for a share) refuses while any process
// holds it open, however that process ended.
#pragma once

#include "platform/platform.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace plat::win32 {

// The name of this process's Counter-th temporary copy.
std::string OwnTempName(unsigned Counter);

// Removes the temporary copy at Path when nobody holds it open; true when it
// was removed.
bool RemoveIfLeftBehind(const std::string& Path);

// What a listing of the directory DirPart (ending in a separator) makes of
// the note NoteName of a rename, which POSIX runs write (../renamenote.h) on
// a disk that may be carried here. Where MayRemove and nobody holds the note
// open, its maker has ended, and the note is settled: the empty file that
// holds a name goes, or the renamed file gets its time back, then the note.
struct TNoteFound {
  std::string HiddenTo; // the name no listing is to show, or empty
  std::string TimeBack; // the name whose time was put back, or empty
};
TNoteFound LookAtNote(const std::string& DirPart, const std::string& NoteName, bool MayRemove);

// The state of the file at System (a path in the system's form), through a
// link; false with the system's error when it cannot be opened.
bool ReadFileState(const std::wstring& System, TFileState& State);
// The state of the open file File.
bool StateOf(HANDLE File, TFileState& State);
// Deletes the open entry Entry (opened for DELETE and FILE_WRITE_ATTRIBUTES),
// read-only or not; failures are ignored.
void DeleteQuietly(HANDLE Entry);

} // namespace plat::win32
