// The settings of a run, taken from the command line.
#pragma once

#include "base/settings.h"

// Interprets the parameters, checks the two directory arguments and shows
// the settings. Ends the process with the help text or a fatal error where
// the command line asks for it or cannot be used.
void TakeSettings(TSyncSettings& Settings);
