// What the tests do to the host directly, beside the program under test:
// set up an entry's attributes, times, permissions and links, run a process,
// and read back what the host keeps. Each host implements this seam in its
// own way (posix/host.cpp keeps attributes as the POSIX backend does); the
// tests above it are the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fx {

// The attribute bits the tests set and read, numbered as the program numbers
// them.
inline constexpr std::uint32_t atReadOnly = 0x01;
inline constexpr std::uint32_t atHidden = 0x02;
inline constexpr std::uint32_t atSystem = 0x04;
inline constexpr std::uint32_t atArchive = 0x20;
inline constexpr std::uint32_t atAll = atReadOnly | atHidden | atSystem | atArchive;

// Gives the entry at HostPath exactly the bits of Attr among atAll.
void SetAttributes(const std::string& HostPath, std::uint32_t Attr);
// The bits among atAll that the host keeps for the entry. An entry that has
// never been given any reads as the host leaves it: a file with the archive
// bit, a directory without.
std::uint32_t Attributes(const std::string& HostPath);
// The attribute word that the entry's file system keeps of its own (NTFS),
// or none where it keeps none. SetAttributes and Attributes use it where it
// is there.
std::optional<std::uint32_t> NativeAttributes(const std::string& HostPath);
// Whether entries below HostDir can keep the hidden, system and archive
// bits; false on a file system where only read-only can be kept. A test that
// needs them skips with this reason otherwise.
bool KeepsStoredAttributes(const std::string& HostDir);
inline constexpr const char* NoStoredAttributes =
    "the test directory's file system keeps no hidden, system or archive bits";

// The last-write time, whole seconds (and, when given, nanoseconds).
void SetMtime(const std::string& HostPath, std::time_t Seconds, long Nanoseconds = 0);
std::time_t Mtime(const std::string& HostPath);

// Makes HostPath a file of Size bytes that holds nothing but a hole, and
// gives it the last-write time Seconds; false (and no file) where the file
// system cannot hold a file that large without writing it out. A test that
// needs one skips with this reason otherwise.
bool MakeSparseFile(const std::string& HostPath, std::uint64_t Size, std::time_t Seconds);
inline constexpr const char* NoSparseFiles =
    "the test directory's file system cannot hold a sparse file of that size";
// The size of the file at HostPath, through a link.
std::uint64_t FileSize(const std::string& HostPath);
// Writes Text into the file at HostPath at Offset, leaving the rest as it
// is, and reads Length bytes back from Offset.
void WriteAt(const std::string& HostPath, std::uint64_t Offset, const std::string& Text);
std::string ReadAt(const std::string& HostPath, std::uint64_t Offset, std::size_t Length);
// The bytes of storage the file at HostPath takes up (its holes take none).
std::uint64_t AllocatedBytes(const std::string& HostPath);

// Whether the program can keep the listing of the directory HostDir and
// prove it current by the system's change notification, rather than read
// the directory afresh for each name it looks for there. A test of that
// skips with this reason otherwise.
bool KeepsListingsCurrent(const std::string& HostDir);
inline constexpr const char* NoCurrentListings =
    "no change notification for the test directory's file system";

// Whether this process is held to a single core, where a run of the
// program starts no helper threads (each run counts the cores it may use).
bool HeldToOneCore();
inline constexpr const char* OneCoreNoHelpers = "held to one core: a run starts no helper threads";

// A symbolic link at LinkPath that points to Target (as written).
void MakeLink(const std::string& Target, const std::string& LinkPath);
bool IsLink(const std::string& HostPath);
// Entries that are neither files nor directories nor links.
enum class TSpecialKind { Fifo, Socket, Device };
// Makes HostPath an entry of that kind; false (and no entry) where the host
// or the test's rights do not allow it (a device needs the right to make
// devices). A test that needs one skips with this reason otherwise.
bool MakeSpecialEntry(const std::string& HostPath, TSpecialKind Kind);
inline constexpr const char* NoSpecialEntry =
    "the host does not let the tests make an entry of that kind here";
// Gives each of the two entries the other's name in one step, as another
// program racing a run would; false where the host cannot (the test then
// skips with this reason).
bool ExchangeEntries(const std::string& A, const std::string& B);
inline constexpr const char* NoExchange = "the host cannot exchange two entries in one step";
// Whether HostPath is a directory itself (a link to one is not).
bool IsDirectory(const std::string& HostPath);

// The names of the entries in HostDir as the host lists them, "." and ".."
// left out, in byte order.
std::vector<std::string> EntryNames(const std::string& HostDir);

// Takes away, or gives back, the right to list and enter a directory (for
// the unprivileged user; root passes every such check).
void SetListable(const std::string& HostDir, bool Listable);

// Whether the tests run with every permission (root on POSIX): a test of a
// permission failure then runs the program as an unprivileged user.
bool RunningAsRoot();
// Gives the whole tree below HostPath to that unprivileged user; no effect
// unless RunningAsRoot().
void GiveToUnprivileged(const std::string& HostPath);
// A program the unprivileged user can run: Binary itself unless RunningAsRoot(),
// else a copy of it in a directory that user can reach (the build directory
// may lie below one only root may enter). Made once per program and process.
std::string ProgramForUnprivileged(const std::string& Binary);

struct TProcessOptions {
  std::string WorkDir;          // empty: the test's own current directory
  std::vector<std::string> Env; // NAME=value pairs replacing or adding to the environment
  bool AsUnprivileged = false;  // as the unprivileged user when RunningAsRoot()
  bool StdoutClosed = false;    // standard output is a pipe nobody reads
  // Standard output is a terminal (on POSIX a pseudo-terminal that passes
  // the bytes as they are written, line ends untouched; on Windows a console
  // of the run's own, whose screen is read back row by row, each row ended
  // by CR LF).
  bool StdoutTerminal = false;
  // When not 0: the process is killed (as by SIGKILL on POSIX) this many
  // microseconds after it started, unless it has ended by then.
  unsigned KillAfterMicroseconds = 0;
  // On POSIX, when not 0: the signal that kill sends instead of SIGKILL (an
  // end the process may catch: SIGINT, SIGTERM, SIGHUP).
  int KillSignal = 0;
  // When not empty: standard output is this file, made anew, as a shell's
  // redirection makes it; Out is what it holds once the process has ended.
  std::string StdoutFile;
};

struct TProcessResult {
  std::string Out;   // standard output, byte for byte
  std::string Err;   // standard error
  int ExitCode = -1; // 128 + the signal number for a process a signal ended
};

// Runs the program file Binary with Args, standard input empty, and waits
// for it to end.
TProcessResult RunProcess(const std::string& Binary, const std::vector<std::string>& Args,
                          const TProcessOptions& Options);

// The number the host gives this process.
unsigned long CurrentProcessId();

// A variable of this process's environment: its value, or none when unset;
// and setting (or, with none, removing) it.
std::optional<std::string> GetEnv(const std::string& Name);
void SetEnv(const std::string& Name, const std::optional<std::string>& Value);

// Writes at HostPath a program file that carries Block (a version block in
// the layout the version reader reads) as this host keeps one; with an empty
// Block, a program file that carries no version block at all.
void WriteVersionedFile(const std::string& HostPath, const std::vector<unsigned char>& Block);

// The settings of this process's environment (for TEnvScope) under which the
// platform reports Locale ("de_DE", "en_GB", "C") as both the user's and the
// system's language.
std::vector<std::pair<std::string, std::optional<std::string>>>
LanguageSettings(const std::string& Locale);

// A fresh directory below the temporary directory that the tests use.
std::string MakeTempDir();
// Removes HostPath and everything below it, whatever its permissions.
void RemoveTree(const std::string& HostPath);

// What a test needs that the host may lack, as the reason the test skips
// with; empty where the host has it. Most are gaps of Wine, an imperfect
// stand-in for Windows; some lie in what the system itself does.
enum class TGap {
  Links,             // symbolic links to files and directories
  DirectoryReadOnly, // a read-only bit on a directory
  AccessRights,      // access rights that refuse what they say
  LongPaths,         // paths longer than 259 characters in the tests' own calls
  QuotedArguments,   // an argument holding a quotation mark, passed as one
  BlockChecks,       // version services that refuse a damaged block
  ArchiveBit,        // an archive bit that can be cleared
  LongCommandLines,  // a command line of 100000 characters
};
std::string KnownGap(TGap Gap);
// Whether the host has what Gap names.
inline bool Has(TGap Gap) {
  return KnownGap(Gap).empty();
}
// In a test's body or set-up: ends the test as skipped, naming the gap,
// where the host has it.
#define MORVEL_SKIP_ON_GAP(Gap)                                                                    \
  if (const std::string Why_ = fx::KnownGap(Gap); !Why_.empty())                                   \
  GTEST_SKIP() << Why_

// A host path as std::filesystem takes it, and back. The tests' texts are
// UTF-8 on every host, as the program's (a Windows host hands them to the
// system's wide calls).
std::filesystem::path FsPath(const std::string& HostPath);
std::string HostPathOf(const std::filesystem::path& Path);

// What a run whose standard output is redirected writes for Text, a text as
// the program holds it (names in UTF-8, its frame and rule lines as bytes of
// code page 437): Text itself where names are bytes (POSIX); on Windows the
// characters of each name in the system's ANSI code page (one the code page
// cannot hold as its substitute), every other byte as it is.
std::string AsRedirected(const std::string& Text);

// The settings of a run's environment under which a run whose standard
// output is a terminal (TProcessOptions::StdoutTerminal) shows text as a
// terminal that reads UTF-8 shows it: on POSIX a locale of UTF-8, on
// Windows none (a console takes the program's characters as they are).
// None at all where the host has no such terminal. What such a run writes
// (TProcessResult::Out) is what the terminal shows, in UTF-8.
std::optional<std::vector<std::string>> Utf8TerminalSettings();

// Why runs cannot have the ANSI code page CodePage, a setting of the system
// that every process of it shares: empty where they have it, or where the
// host has no code pages (names are bytes on POSIX).
std::string CodePageGap(unsigned CodePage);

// The drive that a path beginning with one backslash lies on, as the
// program writes it ("C:"); empty on a host without drive letters.
std::string CurrentDrive();

// The offset from UTC, in seconds, that a run given the time zone Zone
// ("Europe/Berlin") by the variable TZ uses at Instant; none where the host
// does not know the zone or takes the zone from the system's settings.
std::optional<long> ZoneOffset(const std::string& Zone, std::time_t Instant);

// ---- What the end-to-end fixtures need besides the above ----

// From now on, the entries this process and the runs it starts create get
// the state the host gives a new entry when nobody asks for another (on
// POSIX the umask 022: 0644 for a file, 0755 for a directory).
void MakeNewEntriesUsual();
// What the host keeps of the entry besides its attributes, its time and its
// contents, in the host's own terms, when it is not the usual state of
// MakeNewEntriesUsual; empty when it is. On POSIX: the permission bits apart
// from the owner's write bit (which is read-only), as octal text ("0600").
std::string UnusualHostState(const std::string& HostPath);

// The host's codes for failures that the platform interface does not name.
extern const int ErrorNameTooLong; // a path or a name beyond the host's limit
extern const int ErrorBrokenPipe;  // a write to a pipe that nobody reads

// A runnable copy at CopyPath of the program file Binary whose version block
// is taken out (BlockFile none) or has its bytes replaced by the contents of
// BlockFile.
void CopyProgramWithVersionBlock(const std::string& Binary, const std::string& CopyPath,
                                 const std::optional<std::string>& BlockFile);

// Whether the process may remove its own current directory and go on in a
// directory that no longer exists (POSIX may, Windows keeps it in use).
bool CanRemoveCurrentDir();

// The directory HostDir shown read-only in its own place, as a disc or a
// snapshot mounted read-only is, for as long as the object lives (on Linux
// a bind mount over itself, remounted read-only). Where the host does not
// allow it, Made() is false and Why() says why.
class TReadOnlyMount {
public:
  explicit TReadOnlyMount(std::string HostDir);
  ~TReadOnlyMount();
  TReadOnlyMount(const TReadOnlyMount&) = delete;
  TReadOnlyMount& operator=(const TReadOnlyMount&) = delete;
  bool Made() const { return Why_.empty(); }
  const std::string& Why() const { return Why_; }

private:
  std::string Dir;
  std::string Why_;
  bool Mounted = false;
};

// The directory HostDir shown once more at the directory MountDir, as a
// second way into the same directory, for as long as the object lives (on
// Linux a bind mount). Where the host does not allow it, Made() is false and
// Why() says why.
class TBindMount {
public:
  TBindMount(const std::string& HostDir, std::string MountDir);
  ~TBindMount();
  TBindMount(const TBindMount&) = delete;
  TBindMount& operator=(const TBindMount&) = delete;
  bool Made() const { return Why_.empty(); }
  const std::string& Why() const { return Why_; }

private:
  std::string Dir;
  std::string Why_;
};

// An empty file system of Bytes bytes mounted on the empty directory HostDir
// for as long as the object lives, so that a test can fill it up (on Linux
// a tmpfs). Where the host does not allow it, Made() is false and Why()
// says why.
class TSmallDisk {
public:
  TSmallDisk(std::string HostDir, std::size_t Bytes);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Made() const { return Why_.empty(); }
  const std::string& Why() const { return Why_; }

private:
  std::string Dir;
  std::string Why_;
};

// The file systems a test can mount for a tree of its own.
// Fat32 is served by the kernel's driver where there is one, else by the
// FUSE driver; the kinds after Sshfs name one driver each.
enum class TFileSystem {
  Tmpfs,
  Ramfs,
  Ext4,
  Xfs,
  Btrfs,
  Fat32,
  Exfat, // exfat-fuse, from a loop device
  Ntfs,  // ntfs-3g
  Sshfs,
  FatKernel,
  FatFuse,
  ExfatKernel,
  Ntfs3,
};
// Its name, for skip reasons and test names.
const char* FileSystemName(TFileSystem Kind);

// A fresh, empty file system of Kind mounted on the empty directory HostDir
// for as long as the object lives, with what it needs (an image file, the
// keys and the server of a network share) kept in the directory WorkDir. It
// is unmounted, and a loop device it took released, when the object goes,
// also after a failed test. On Linux: tmpfs and ramfs in memory, ext4, xfs
// and btrfs on loop devices, FAT32 through the kernel's vfat where there is one
// and the FUSE driver otherwise, exFAT and NTFS through their FUSE drivers,
// and a share mounted with sshfs from an SSH server on 127.0.0.1 started for
// it. Where the host does not allow it, Made() is false and Why() says why.
// A FAT volume is given the volume label Label when it is not empty.
class TScratchMount {
public:
  TScratchMount(TFileSystem Kind, std::string HostDir, std::string WorkDir, std::string Label = {});
  ~TScratchMount();
  TScratchMount(const TScratchMount&) = delete;
  TScratchMount& operator=(const TScratchMount&) = delete;
  bool Made() const;
  const std::string& Why() const;
  // The driver that serves the mount ("vfat", "fusefat", "ntfs-3g" ...).
  const std::string& Driver() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

// Whether a file below HostDir can be made read-only (on POSIX: whether the
// file system keeps permissions).
bool KeepsReadOnly(const std::string& HostDir);

} // namespace fx
