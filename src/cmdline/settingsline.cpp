/*
 * Parses first, then validates, then reports, each step relying on the one before.
 */
#include "cmdline/settingsline.h"

#include "cmdline/dirargs.h"
#include "cmdline/options.h"

void TakeSettings(TSyncSettings& Settings) {
  ParseCommandLine(Settings.Dir1, Settings.Dir2, Settings.Mode, Settings.Force, Settings.Quiet,
                   Settings.FirstPhaseOnly, Settings.Simulate);
  CheckDirectory(Settings.Dir1);
  CheckDirectory(Settings.Dir2);
  // Needs both canonical forms, since two spellings of one path could otherwise differ as text.
  CheckDistinct(Settings.Dir1, Settings.Dir2);
  ShowSettings(Settings.Dir1, Settings.Dir2, Settings.Mode, Settings.Force, Settings.Quiet,
               Settings.FirstPhaseOnly, Settings.Simulate);
}
