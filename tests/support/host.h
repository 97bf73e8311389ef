// What the tests do to the host directly, beside the program under test:
// set up an entry's attributes, times, permissions and links, run a process,
// and read back what the host keeps. Each host implements this seam in its
// own way (posix/host.cpp keeps attributes as the POSIX backend does); the
// tests above it are the same on every host.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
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
// Whether entries below HostDir can keep the hidden, system and archive
// bits; false on a file system where only read-only can be kept. A test that
// needs them skips with this reason otherwise.
bool KeepsStoredAttributes(const std::string& HostDir);
inline constexpr const char* NoStoredAttributes =
    "the test directory's file system keeps no hidden, system or archive bits";

// The last-write time, whole seconds.
void SetMtime(const std::string& HostPath, std::time_t Seconds);
std::time_t Mtime(const std::string& HostPath);

// A symbolic link at LinkPath that points to Target (as written).
void MakeLink(const std::string& Target, const std::string& LinkPath);
bool IsLink(const std::string& HostPath);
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

struct TProcessOptions {
  std::string WorkDir;          // empty: the test's own current directory
  std::vector<std::string> Env; // NAME=value pairs replacing or adding to the environment
  bool AsUnprivileged = false;  // as the unprivileged user when RunningAsRoot()
  bool StdoutClosed = false;    // standard output is a pipe nobody reads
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

// A variable of this process's environment: its value, or none when unset;
// and setting (or, with none, removing) it.
std::optional<std::string> GetEnv(const std::string& Name);
void SetEnv(const std::string& Name, const std::optional<std::string>& Value);

// A fresh directory below the temporary directory that the tests use.
std::string MakeTempDir();
// Removes HostPath and everything below it, whatever its permissions.
void RemoveTree(const std::string& HostPath);

} // namespace fx
