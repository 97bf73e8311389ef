// The Windows view of a host entry: attribute bits, packed last-write time and
// size; and the writing of attribute bits.
//
// Where the file system keeps Windows attributes itself (NTFS, FAT: see
// filesystems.h), all four bits are its own. Elsewhere read-only is the
// owner's write permission bit, and hidden, system and archive are stored as
// hexadecimal text ("0x22") where the host keeps such texts (xattr.h: on
// Linux the extended attribute user.DOSATTRIB); without it a file reads as
// archive and a directory as plain directory.
#pragma once

#include "platform/platform.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/text/localtime.h" // PackDosTime

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace plat::posix {

struct TEntryInfo {
  bool Listed = false; // false: not shown to the program (a special file, a dangling link)
  std::uint32_t Attr = 0;
  std::uint32_t Time = 0;
  std::uint32_t Size = 0;
  std::uint32_t Kept = faSettable; // the bits the entry can hold (TSearchRec::Kept)
  TFileState State{};              // of a file
};

// Whether the open entry Fd lies on a file system mounted read-only.
bool OnReadOnlyMount(int Fd);

// Reads the entry Name of the open directory DirFd (whose host path is
// HostDir; ReadOnly: it lies on a file system mounted read-only, whose files
// read without the archive bit unless a stored text says otherwise, as files
// on a disc do). Returns 0, or an errno value when the entry cannot be read;
// an entry that has vanished meanwhile is reported as not listed.
int ReadEntry(int DirFd, const std::string& HostDir, const char* Name, TEntryInfo& Info,
              bool ReadOnly = false);

// The attribute bits kept in the stored text.
inline constexpr std::uint32_t StoredBits = faHidden | faSysFile | faArchive;

// What is known of an entry's stored bits without reading them again.
inline constexpr int StoredUnknown = -2;
inline constexpr int StoredAbsent = -1; // otherwise the bits themselves

// Word with its bits among read-only, hidden, system and archive replaced by
// those of Attr: what a file system's own attribute word becomes.
std::uint32_t WordWith(std::uint32_t Word, std::uint32_t Attr);

// Whether Error, from a permission write on an entry owned by Owner, says
// that the file system keeps no permissions or refuses to change them (FAT,
// exFAT and others without Unix permissions), and not that this user may
// not change them. Such a write is left undone and the rest goes on.
bool ModeNotKept(int Error, uid_t Owner);

// Parses a stored text; false when it is not one.
bool ParseStoredBits(const char* Text, ssize_t Length, std::uint32_t& Bits);

// An entry opened to have its attributes written: Fd is open on the entry
// itself. Where the entry may not be read, Fd is an O_PATH descriptor and
// the writes go by its name under the system's descriptor directory
// (ByName; fdpath.h).
struct TAttrTarget {
  int Fd = -1;
  bool ByName = false;
};

// Whether the entry Name of the open directory Dir, whose status is St, is a
// read-only regular file: one that a change must neither replace nor delete.
bool IsReadOnlyFile(int Dir, const std::string& Name, const struct stat& St);

// Opens the entry Name of the open directory Dir for its attributes to be
// written, never through a link: Linked is set, and nothing opened, when
// the entry is a link. On success St is the opened entry's status.
int OpenAttrTarget(int Dir, const std::string& Name, TFd& Fd, TAttrTarget& Target, bool& Linked,
                   struct stat& St);

// Sets the attribute bits of the opened entry, whose status is St: the file
// system's own word, or else the owner write bit and the stored bits (whose
// present value Known gives, when they are known).
int WriteAttributes(const TAttrTarget& Target, const struct stat& St, std::uint32_t Attr,
                    int Known = StoredUnknown);

} // namespace plat::posix
