#include "app/run.h"

#include "app/banner.h"
#include "base/settings.h"
#include "cmdline/settingsline.h"
#include "platform/platform.h"
#include "sync/sync.h"
#include "sync/unfinished.h"
#include "tree/direntrylist.h"
#include "tree/namegroups.h"
#include "tree/scanner.h"

#include <memory>

namespace {

TSyncSettings Settings;

} // namespace

void RunSequence() {
  ShowBanner();
  TakeSettings(Settings);
  // What interrupted copies of earlier runs left goes with the scan, unless
  // the run is only to show what it would do.
  plat::SetLeftoverRemoval(!Settings.Simulate);
  auto List1 = std::make_unique<TDirEntryList>();
  auto List2 = std::make_unique<TDirEntryList>();
  // Either root may lie inside the other; it is then left out of the outer
  // tree's scan.
  TNameGroups Groups1;
  TNameGroups Groups2;
  const TLeftOut LeftOut =
      ScanTrees(Settings.Dir1, *List1, Groups1, Settings.Dir2, *List2, Groups2);
  // What a run ended in the middle of a letter-case correction left is put
  // right before the passes pair the entries.
  FinishInterruptedCorrections(Settings.Dir1, *List1, Settings.Dir2, *List2, Settings.Mode,
                               Settings.Simulate);
  SyncTrees(Settings.Dir1, *List1, Groups1, Settings.Dir2, *List2, Groups2, Settings.Mode,
            Settings.Force, Settings.Quiet, Settings.FirstPhaseOnly, Settings.Simulate,
            LeftOut.Tree2);
  List1.reset();
  List2.reset();
}
