// What the file system of a device can hold of an entry's attribute bits,
// and where it holds them. Learnt once per device, from what the file system
// is (filesystems_linux.cpp) and from how it answers the reads and writes
// the backend makes anyway; never by writing anything to find out. Entries
// are read on several threads at once (readahead.h).
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace plat::posix {

// Where read-only, hidden, system and archive are kept.
enum class TAttrStore : std::uint8_t {
  asStoredText, // the owner write bit and the stored text (xattr.h)
  asNtfsWord,   // the file system's own attribute word (ntfsword.h)
  asFatWord,    // the FAT directory entry's attribute byte (fatword.h)
};

struct TFileSystem {
  TAttrStore Store = TAttrStore::asStoredText;
  bool ModesKept = true; // a permission write holds (read-only, for asStoredText)
  bool TextsKept = true; // stored texts can be kept (hidden, system, archive)
  // The system bit turns a file of no more than one byte into a pipe or a
  // socket (ntfs-3g shows such files so, as the Interix subsystem kept
  // them): there it cannot be held without the file being lost from view.
  bool SmallSystemFilesSpecial = false;
  // A directory can be renamed without harm. The FUSE FAT driver loses
  // what a directory holds when it renames it.
  bool RenamesDirectories = true;
  // The name under which the driver lists the volume's label as a file of
  // the root directory (the FUSE FAT driver: fatlabel.h); empty where it
  // lists none.
  std::string VolumeLabel;
  // No other machine can have it mounted at the same time: a disk or the
  // memory of this one, not a network share (whose locks other machines
  // may not see).
  bool Local = false;
  // Served by a program in user space (FUSE), whose answers may differ from
  // the kernel's own file systems: a rename there may set the renamed
  // file's times anew.
  bool InUserSpace = false;
  // A sync of the whole file system writes out its files as safely as a
  // sync of each would: the journaling file systems of the kernel, which
  // commit and flush the disk there too, and memory.
  bool WritesOutWhole = false;
  // What its answers have shown it lacks, once asked: unnamed files, the
  // rename that refuses to replace, and second links to a file. Each is
  // asked for no more after that.
  bool UnnamedFiles = true;
  bool ExclusiveRenames = true;
  bool SecondLinks = true;
  bool operator==(const TFileSystem&) const = default;
};

// The file system of Device, learnt from the descriptor Fd open on an entry
// of it (O_PATH will do) the first time it is asked for.
TFileSystem FileSystemOf(dev_t Device, int Fd);
// What is known of Device, without learning anything; false when nothing is.
bool FindFileSystem(dev_t Device, TFileSystem& System);
// The file system of the entry Name of the open directory Dir, whose device
// is Device, learnt from the directory when it lies on the same one; the
// usual file system, not remembered, when it cannot be learnt.
TFileSystem FileSystemAt(int Dir, const char* Name, dev_t Device);

// What the answers of a file system have shown, once it has been learnt.
void NoteNoStoredTexts(dev_t Device);
void NoteModesNotKept(dev_t Device);
void NoteNoUnnamedFiles(dev_t Device);
void NoteNoExclusiveRenames(dev_t Device);
void NoteNoSecondLinks(dev_t Device);

// The attribute bits among read-only, hidden, system and archive that an
// entry of that file system can hold, a regular file of Size bytes or else
// a directory.
std::uint32_t KeptBits(const TFileSystem& System, bool IsFile = false, off_t Size = 0);

// What the system tells of the file system an open descriptor is on (the
// host's part; filesystems_linux.cpp). Learnt without writing anything.
TFileSystem LearnFileSystem(dev_t Device, int Fd);

} // namespace plat::posix
