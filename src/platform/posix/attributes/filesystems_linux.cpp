// What a Linux file system is, told by the kernel's magic number for it, by
// the mount table, by whether it answers for the NTFS attribute word and,
// for a file system in user space mounted from a plain device or image, by
// the volume's own boot sector; the FUSE FAT driver's volume label is read
// from the volume it serves. Nothing is written to find out.

#include "platform/posix/attributes/fatlabel.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/attributes/fusevolume.h"
#include "platform/posix/attributes/ntfsword.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/base/fdpath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// The kernel's numbers for the kinds of file system (linux/magic.h).
constexpr unsigned long MsdosMagic = 0x4d44;     // msdos and vfat
constexpr unsigned long ExfatMagic = 0x2011BAB0; // exfat
constexpr unsigned long NtfsMagic = 0x5346544e;  // the old ntfs driver
constexpr unsigned long Ntfs3Magic = 0x7366746e; // ntfs3
constexpr unsigned long FuseMagic = 0x65735546;  // any file system in user space

// The kernel's own file systems that live on a disk of this machine or in
// its memory, which no other machine can mount at the same time.
constexpr unsigned long LocalMagics[] = {
    MsdosMagic, ExfatMagic, NtfsMagic, Ntfs3Magic,
    0xEF53,     // ext2, ext3, ext4
    0x58465342, // xfs
    0x9123683E, // btrfs
    0xF2F52010, // f2fs
    0x2FC12FC1, // zfs
    0x01021994, // tmpfs
    0x858458F6, // ramfs
};

// Those whose sync of the whole file system commits what it holds and
// flushes the disk as a file's own sync does (or that keep all in memory):
// there many new files are written out together (copy/writeout.h).
constexpr unsigned long WholeWriteOutMagics[] = {
    0xEF53,     // ext2, ext3, ext4
    0x58465342, // xfs
    0x9123683E, // btrfs
    0x01021994, // tmpfs
};

// File systems in user space known to keep no Unix permissions, by the type
// the mount table gives them (a subtype after the dot).
constexpr const char* NoModeTypes[] = {
    "fuse.fusefat",    "fuseblk.fusefat", "fuse.exfat",   "fuseblk.exfat", "fuse.ntfs-3g",
    "fuseblk.ntfs-3g", "fuse.ntfs",       "fuseblk.ntfs", "fuse.vfat",     "fuseblk.vfat"};

struct TMountLine {
  std::string Type;
  std::string Source;
  std::string Options; // the file system's own options
};

// The mount table's line for Device, from /proc/self/mountinfo: "id parent
// major:minor root point options [tags] - type source super-options".
bool FindMount(dev_t Device, TMountLine& Mount) {
  FILE* Table = std::fopen("/proc/self/mountinfo", "re");
  if (Table == nullptr) {
    return false;
  }
  const std::string Wanted = std::to_string(major(Device)) + ":" + std::to_string(minor(Device));
  bool Found = false;
  char Line[4096];
  while (!Found && std::fgets(Line, sizeof Line, Table) != nullptr) {
    const std::string Text(Line);
    std::size_t At = 0;
    std::string Field[3];
    for (std::string& Part : Field) {
      const std::size_t End = Text.find(' ', At);
      Part = Text.substr(At, End == std::string::npos ? std::string::npos : End - At);
      At = End == std::string::npos ? Text.size() : End + 1;
    }
    const std::size_t Dash = Text.find(" - ");
    if (Field[2] != Wanted || Dash == std::string::npos) {
      continue;
    }
    std::string Rest = Text.substr(Dash + 3);
    while (!Rest.empty() && (Rest.back() == '\n' || Rest.back() == '\r')) {
      Rest.pop_back();
    }
    const std::size_t Space1 = Rest.find(' ');
    const std::size_t Space2 = Space1 == std::string::npos ? Space1 : Rest.find(' ', Space1 + 1);
    Mount.Type = Rest.substr(0, Space1);
    if (Space1 != std::string::npos) {
      Mount.Source = Rest.substr(Space1 + 1, Space2 == std::string::npos ? std::string::npos
                                                                         : Space2 - Space1 - 1);
    }
    if (Space2 != std::string::npos) {
      Mount.Options = Rest.substr(Space2 + 1);
    }
    Found = true;
  }
  std::fclose(Table);
  return Found;
}

bool HasOption(const std::string& Options, const char* Name) {
  return ("," + Options + ",").find("," + std::string(Name) + ",") != std::string::npos;
}

// The kind of volume that the device or image Source holds, from its boot
// sector: "exfat", "ntfs", "fat" or empty when it cannot be read or told.
std::string VolumeKind(const std::string& Source) {
  if (Source.empty() || Source[0] != '/') {
    return {};
  }
  const int Fd = open(Source.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    return {};
  }
  char Sector[512] = {};
  const ssize_t N = pread(Fd, Sector, sizeof Sector, 0);
  close(Fd);
  if (N != static_cast<ssize_t>(sizeof Sector)) {
    return {};
  }
  if (std::memcmp(Sector + 3, "EXFAT   ", 8) == 0) {
    return "exfat";
  }
  if (std::memcmp(Sector + 3, "NTFS    ", 8) == 0) {
    return "ntfs";
  }
  if (std::memcmp(Sector + 54, "FAT", 3) == 0 || std::memcmp(Sector + 82, "FAT32", 5) == 0) {
    return "fat";
  }
  return {};
}

// Whether the file system in user space that Mount describes keeps Unix
// permissions.
bool FuseKeepsModes(const TMountLine& Mount) {
  for (const char* Type : NoModeTypes) {
    if (Mount.Type == Type) {
      return false;
    }
  }
  if (Mount.Type != "fuse" && Mount.Type != "fuseblk") {
    return true;
  }
  const std::string Kind = VolumeKind(Mount.Source);
  // ntfs-3g keeps permissions only when mounted with them, which it asks
  // the kernel to check.
  return Kind.empty() || (Kind == "ntfs" && HasOption(Mount.Options, "default_permissions"));
}

bool IsFuseFat(const TMountLine& Mount) {
  return Mount.Type == "fuse.fusefat" || Mount.Type == "fuseblk.fusefat";
}

// Whether the file system in user space that Mount describes keeps a volume
// of a device or an image file of this machine: one of the drivers of such
// volumes, a device of its own, or a volume the boot sector tells.
bool FuseIsLocal(const TMountLine& Mount) {
  for (const char* Type : NoModeTypes) {
    if (Mount.Type == Type) {
      return true;
    }
  }
  return Mount.Type.rfind("fuseblk", 0) == 0 || !VolumeKind(Mount.Source).empty();
}

bool IsLocalMagic(unsigned long Magic) {
  for (const unsigned long Local : LocalMagics) {
    if (Magic == Local) {
      return true;
    }
  }
  return false;
}

} // namespace

TFileSystem FileSystemAt(int Dir, const char* Name, dev_t Device) {
  TFileSystem System;
  if (FindFileSystem(Device, System)) {
    return System;
  }
  // Mostly the entry lies on the directory's own file system, which is
  // learnt without opening the entry.
  struct stat DirStatus {};
  if (fstat(Dir, &DirStatus) == 0 && DirStatus.st_dev == Device) {
    return FileSystemOf(Device, Dir);
  }
  const TFd Fd(openat(Dir, Name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  return Fd.IsOpen() ? FileSystemOf(Device, Fd.Get()) : System;
}

TFileSystem LearnFileSystem(dev_t Device, int Fd) {
  TFileSystem System;
  struct statfs Info {};
  if (fstatfs(Fd, &Info) != 0) {
    return System;
  }
  const auto Magic = static_cast<unsigned long>(Info.f_type);
  System.Local = IsLocalMagic(Magic);
  System.InUserSpace = Magic == FuseMagic;
  System.WritesOutWhole = std::find(std::begin(WholeWriteOutMagics), std::end(WholeWriteOutMagics),
                                    Magic) != std::end(WholeWriteOutMagics);
  if (Magic == MsdosMagic) {
    System.Store = TAttrStore::asFatWord;
    System.ModesKept = false;
    System.TextsKept = false;
    return System;
  }
  if (Magic == ExfatMagic) {
    System.ModesKept = false;
    System.TextsKept = false;
    return System;
  }
  std::uint32_t Word = 0;
  if ((Magic == FuseMagic || Magic == Ntfs3Magic || Magic == NtfsMagic) &&
      GetNtfsWord(FdPath(Fd), Word) == 0) {
    System.Store = TAttrStore::asNtfsWord;
    System.ModesKept = false;
    System.SmallSystemFilesSpecial = Magic == FuseMagic;
    // In user space, only ntfs-3g answers for the word, from a volume of
    // this machine.
    System.Local = true;
    return System;
  }
  TMountLine Mount;
  if (Magic == FuseMagic && FindMount(Device, Mount)) {
    System.ModesKept = FuseKeepsModes(Mount);
    System.RenamesDirectories = !IsFuseFat(Mount);
    System.Local = FuseIsLocal(Mount);
    if (IsFuseFat(Mount)) {
      TryFuseVolumes(Device, Mount.Source,
                     [&System](int Volume) { return ReadFatLabel(Volume, System.VolumeLabel); });
    }
  }
  return System;
}

} // namespace plat::posix
