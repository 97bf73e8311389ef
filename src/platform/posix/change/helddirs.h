// Directories held open from one change to the next.
//
// A run changes many entries of one directory in a row. Opening that
// directory afresh from its tree's root for each change walks the whole path
// again each time; instead, the directories the last few changes were made
// in are kept open, each with every directory between it and the root, and
// each of those pinned: the kernel's change notification tells when one is
// moved or removed (foldindex.h). A held directory is given to a change only
// while no pin of any held directory has been broken since it was opened,
// checked when the change opens its place: after any such notice every
// held directory is let go, and the next change opens its way anew. So a
// held directory stands where a fresh opening would have found it, and one
// that another program has moved out of the tree is never written in.
// Where no pin can be had (no notifier, a file system that changes unheard,
// too many watches) directories are opened afresh for every change, as they
// are without holding.
#pragma once

#include "platform/posix/base/fd.h"
#include "platform/posix/lookup/foldindex.h"

#include <memory>
#include <string>
#include <sys/stat.h>

namespace plat::posix {

// A directory opened for changes: for one change alone, or held.
struct TOpenDir {
  TFd Fd;                                 // O_PATH
  bool Held = false;                      // Stat and Pin below are those of a held directory
  struct stat Stat {};                    // as it was opened
  TPin Pin;                               // none for a tree's root
  std::string Host;                       // the directory's host path
  std::shared_ptr<const TOpenDir> Parent; // held: the one above, up to the root
  TOpenDir() = default;
  TOpenDir(const TOpenDir&) = delete;
  TOpenDir& operator=(const TOpenDir&) = delete;
  ~TOpenDir();
  int Get() const { return Fd.Get(); }
};

// Opens the directory HostDir, Relative below the root open on Root (whose
// host path is RootHost), without a link on the way: a held one when it can.
// Returns 0 or an errno value, as OpenBeneath.
int OpenHeldBeneath(int Root, const std::string& RootHost, const std::string& HostDir,
                    const std::string& Relative, std::shared_ptr<const TOpenDir>& Dir);

// Lets every held directory go.
void ForgetHeldDirectories() noexcept;

} // namespace plat::posix
