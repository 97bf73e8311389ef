// Copies made ready ahead of their turn. The program names the copies it is
// about to make (PlanCopies); jobs on the helper pool (helpers.h), on at most
// three fourths of its threads, open each source and fill its copy in the
// target's directory, where no one sees it: an unnamed file where the
// system offers one, else a file under a temporary name of the program's
// own (leftovers.h), which no listing delivers. A copy that is to replace a
// file is made under a temporary name and written out to the disk there,
// ready to take the old file's place. No more are made ready at once than
// the descriptor budget allows (fdbudget.h). Each copy then takes its
// prepared file in its turn, on the program's thread, and puts it in place
// there, and a prepared file that is never taken goes with its plan.
// On a network share or a file system in user space, where each call waits
// for its answer, a new file (where nothing is at its name) is put in place
// by its helper already, ahead of its turn, within the window; its turn only
// confirms it, and whatever ends the run before that turn withdraws it
// (placedahead.h): what others see of a run that ends is still the
// program's order.
#pragma once

#include "platform/platform.h"
#include "platform/posix/attributes/attributes.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/copy/fill.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace plat::posix {

// A directory that copies are made ready in, opened once for all those of
// one run of planned copies that go there, as a change opens its directory
// where it lies in a tree (trees.h).
struct TTargetDir {
  TFd Fd; // O_PATH
  struct stat Stat {};
};

// A copy's new contents, complete but not in place yet.
struct TPrepared {
  std::string SourceHost;                // the path the source was opened by, as written
  TFd Source;                            // open on the source
  struct stat Before {};                 // the source's state the contents are of
  std::shared_ptr<const TTargetDir> Dir; // where the new file was made
  TFilled Filled;                        // made in Dir; goes before it
  std::string TargetName;                // the target's name in Dir, as written
  // The record of the copy put in place ahead of its turn (placedahead.h),
  // or -1; Renamed tells whether it took the name from a temporary one.
  int AheadSlot = -1;
  bool Renamed = false;
  struct stat Placed {}; // the file its name showed once put in place ahead
};

// Replaces the plan before with the copies Next gives (PlanCopies); an
// empty Next, or a plan too short to be worth the helpers, plans nothing.
// Returns the plan's number, 0 when nothing is planned.
std::uint64_t StartPlan(const TNextCopy& Next);
// Ends the plan of that number, when it is still the plan.
void EndPlan(std::uint64_t Id) noexcept;

// The prepared copy of Source to Target (program paths), when it is among
// the next copies planned and its preparation succeeded; null otherwise.
// One under way is waited for. Planned copies before it are dropped.
std::unique_ptr<TPrepared> TakePrepared(const std::string& Source, const std::string& Target);

// A prepared copy now in place, to be let go of: its descriptors are
// closed on a helper where there is one, else here.
void RetirePrepared(std::unique_ptr<TPrepared> Done);

// A descriptor no longer needed, closed on a helper where there is one, else
// here (unless someone else still holds it).
void CloseLater(std::shared_ptr<TFd> Fd);

// A directory was made: the preparations that found no directory for
// their file try again.
void NoteDirectoryMade();

// For tests: waits until the planned copy of Source to Target, one of the
// next few, has been prepared or given up (for now); true when it is ready.
bool AwaitPrepared(const std::string& Source, const std::string& Target);

// Ends the preparing and drops what was prepared, once the helpers have
// ended; true when there was a plan.
bool ForgetPlannedCopies() noexcept;

} // namespace plat::posix
