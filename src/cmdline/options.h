// Interpretation of the command line into the settings, and their summary.
#pragma once

#include "base/settings.h"

#include <string>

extern const char* const ModeNames[3];

// Reads ParamObj. Returns only with both directories given and every switch
// accepted; otherwise shows the help text or ends the run with an error.
void ParseCommandLine(std::string& Dir1, std::string& Dir2, TSyncMode& Mode, bool& Force,
                      bool& Quiet, bool& FirstPhaseOnly, bool& Simulate);

void ShowSettings(const std::string& Dir1, const std::string& Dir2, TSyncMode Mode, bool Force,
                  bool Quiet, bool FirstPhaseOnly, bool Simulate);
