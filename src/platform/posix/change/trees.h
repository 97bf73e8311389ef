// The trees a change must stay inside, and the place of each change.
//
// The first directory listed that lies in no tree yet is the root of a new
// tree (the rules of the roots: ../../roots.h); it is held open from then
// on, as it stood when it was listed, even when its path passes through
// links. Every change to an entry below a root is made relative to a
// directory opened from that held root without following any link, so a
// link anywhere on the way, put there at any time, makes the change fail
// with ELOOP instead of reaching outside the tree. So does a directory on a
// mount that none of the tree's directories lay on when the scan listed
// them: a file system mounted over one of them since.
// The directories the last changes were made in stay open for the next ones
// only while the kernel's notices prove that none of them was moved or
// removed since (helddirs.h).
#pragma once

#include "platform/posix/base/fd.h"
#include "platform/posix/change/helddirs.h"
#include "platform/posix/change/mounts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace plat::posix {

class TChange;

// Where a change is made: the directory that holds the entry, open, and the
// entry's name in it.
struct TPlace {
  std::shared_ptr<const TOpenDir> Dir; // reached from the tree's root without a link
  dev_t DirDevice = 0;                 // the device the directory lies on
  std::string DirHost;                 // the directory's host path
  std::string Name;                    // the entry's name in it: as found (any letter case),
                                       // else as written
  bool Exists = false;                 // an entry of that name is there, as Dir shows it now
  struct stat Stat {};                 // the entry itself (not what a link points to)
  std::string Host() const;
};

// How the entry of a place is looked for.
enum class TLookFor : std::uint8_t {
  lfAnyCase,   // as written, else in any letter case
  lfAsWritten, // as written only, unless a kept listing tells the other
               // spellings at no cost: for a look that another follows
  lfIdentity,  // as lfAsWritten, for which entry it is alone: of Stat only
               // the device and number are read where no listing is kept
};

// Opens the place of the program path Path for a change. The name is looked
// for in the opened directory as it is now, as Look says. Returns 0 or an
// errno value (ELOOP for a link on the way below the root of a tree). Only a
// change asks, and it shows its TChange to do so (change.h).
int OpenPlace(const TChange& Change, std::string_view Path, TPlace& Out,
              TLookFor Look = TLookFor::lfAnyCase);

// The way to a tree's directories for the helpers, which prepare work in
// them ahead of the changes (copy/prepared.h): the tree's root, held open,
// and the mounts its directories lay on when they were listed.
struct TTreeWay {
  std::shared_ptr<const TFd> Root;
  std::vector<TMount> Mounts;
};

// The way to the directory HostDir (a host path as the program wrote it),
// with Below its part below the tree's root; null when it lies in no tree.
// On the program's thread.
std::shared_ptr<const TTreeWay> WayTo(const std::string& HostDir, std::string& Below);
// Opens the directory Below of the way's root as a change opens its
// directory: without a link on the way (ELOOP), and only on a mount of the
// tree's (ELOOP for another). On any thread. Returns 0 or an errno value.
int OpenAlong(const TTreeWay& Way, const std::string& Below, TFd& Dir);

// A directory that was listed through the descriptor DirFd (InFull: every
// name, not only one looked for): the root of a new tree unless it lies in
// one already. Listed is the mount the listing found it on, or null where it
// did not tell.
void NoteListed(const std::string& HostDir, int DirFd, bool InFull, const TMount* Listed);
// A directory this process removed or renamed: a root at or below it goes.
void NoteGoneDirectory(const std::string& HostPath);

} // namespace plat::posix
