#include "app/run.h"

#include "app/banner.h"
#include "base/settings.h"
#include "cmdline/dirargs.h"
#include "cmdline/options.h"
#include "sync/sync.h"
#include "tree/direntrylist.h"
#include "tree/scanner.h"

#include <memory>

namespace {

TSyncSettings Settings;

} // namespace

void RunSequence() {
  ShowBanner();
  ParseCommandLine(Settings.Dir1, Settings.Dir2, Settings.Mode, Settings.Force, Settings.Quiet,
                   Settings.FirstPhaseOnly, Settings.Simulate);
  CheckDirectory(Settings.Dir1);
  CheckDirectory(Settings.Dir2);
  CheckDistinct(Settings.Dir1, Settings.Dir2);
  ShowSettings(Settings.Dir1, Settings.Dir2, Settings.Mode, Settings.Force, Settings.Quiet,
               Settings.FirstPhaseOnly, Settings.Simulate);
  auto List1 = std::make_unique<TDirEntryList>();
  auto List2 = std::make_unique<TDirEntryList>();
  ScanTree(Settings.Dir1, *List1);
  ScanTree(Settings.Dir2, *List2);
  SyncTrees(Settings.Dir1, *List1, Settings.Dir2, *List2, Settings.Mode, Settings.Force,
            Settings.Quiet, Settings.FirstPhaseOnly, Settings.Simulate);
  List1.reset();
  List2.reset();
}
