// Fixtures shared by the tests: real temporary directories and runs of the
// real binary with its exact output captured.
#pragma once

#include "support/host.h"
#include "support/output.h"

#include <ctime>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fx {

// A fresh directory below the tests' temporary directory, removed with
// everything in it (whatever its permissions) when the object goes.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return Root; }
  // Root joined with a relative host path ("a/b").
  std::string operator/(const std::string& Relative) const { return Root + "/" + Relative; }

private:
  std::string Root;
};

struct TRunOptions : TProcessOptions {
  std::string Binary; // empty: the morvel binary of this build
};
using TRunResult = TProcessResult;

// Runs the morvel binary of this build with the given arguments.
TRunResult RunMorvel(const std::vector<std::string>& Args, const TRunOptions& Options = {});
// Starts that run and returns at once; the run goes on while the test acts,
// and the future gives its result once it has ended.
std::future<TRunResult> StartMorvel(const std::vector<std::string>& Args,
                                    const TRunOptions& Options = {});

// Sets variables of this process's environment (none: unset) for the life of
// the object and puts back what was there before: the locale, the time zone.
class TEnvScope {
public:
  explicit TEnvScope(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& Settings);
  ~TEnvScope();
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;
  void Set(const std::string& Name, const std::optional<std::string>& Value);

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

// Makes Dir this process's current directory for the life of the object.
class TWorkDirScope {
public:
  explicit TWorkDirScope(const std::string& Dir);
  ~TWorkDirScope();
  TWorkDirScope(const TWorkDirScope&) = delete;
  TWorkDirScope& operator=(const TWorkDirScope&) = delete;

private:
  std::string Saved;
};

// The internal (backslash) form of a host path.
std::string Internal(const std::string& HostPath);

// Small file-system helpers on host paths; each fails the test on error.
void MakeDirs(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Contents);
std::string ReadFile(const std::string& Path);
// Whether an entry of any kind (a dangling link too) is at Path.
bool Exists(const std::string& Path);

// Whether a directory below the tests' temporary directory can hold two names
// that differ only in letter case. A test that needs them skips with this
// reason otherwise.
bool HoldsCaseTwins();
inline constexpr const char* NoCaseTwins =
    "the test directory's file system does not tell letter case apart";

// ---- Trees written and read as data (tree.cpp) ----

// One entry of a tree below its root. A directory's path ends in "/" and has
// no contents and no time. Attrib is the entry's attribute bits among
// read-only, hidden, system and archive (atReadOnly ...) in the program's
// hexadecimal notation ("0x23": read-only, hidden and archive; "0x0": none),
// or empty for the bits an entry has when nobody gave it any: archive for a
// file, none for a directory. HostState is what UnusualHostState reads; no
// table writes it, it is there so that anything else a run changes on the
// host shows as a difference.
struct TNode {
  std::string Path{};
  std::string Contents{};
  std::time_t Mtime = 0;
  std::string Attrib{};
  std::string HostState{};
  bool operator==(const TNode&) const = default;
};
using TTree = std::vector<TNode>;
void PrintTo(const TNode& Node, std::ostream* Out);

// Writes the entries below Root (which must exist); parent directories are
// made as needed. Attributes are applied last, deepest first, so that a
// read-only directory can still be filled. Makes the entries of the run to
// come usual too (MakeNewEntriesUsual).
void WriteTree(const std::string& Root, const TTree& Tree);
// Every entry below Root, sorted by path, in the form WriteTree takes: Attrib
// is empty exactly when the bits are those of an entry nobody gave any. The
// FUSE library's hidden names (IsFuseHidden) are left out.
TTree ReadTree(const std::string& Root);
// Whether Name is one the FUSE library keeps a file under that was removed
// while open, until it is closed; it removes the name when the kernel tells
// it so, which may come a moment after the process that held it has ended.
bool IsFuseHidden(const std::string& Name);
// Tree without what a file system may not hold: attributes and the host's
// permissions; the paths, contents and times stay.
TTree ContentsAndTimes(TTree Tree);

// The tree without what a file system may not hold: attributes and the
// host's permissions.
TTree ContentsAndTimes(TTree Tree);

// Whether an entry of Tree has hidden, system or archive bits other than
// those of an entry nobody gave any, which only a file system that keeps
// stored attributes can hold.
bool NeedsStoredAttributes(const TTree& Tree);
// Whether a case whose trees (before and after the run) are Trees can be made
// below the tests' temporary directory. When it cannot, records a skip of
// the case named Name with NoStoredAttributes, and the caller leaves it out.
bool TreesCanBeMade(const std::string& Name, const std::vector<TTree>& Trees);

} // namespace fx
