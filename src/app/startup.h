// Start-up of the program-wide objects, before the run sequence.
#pragma once

// Builds ParamObj over the raw command line, then VerResObj over the program's
// own file, registering the release of each for shut-down.
void StartProgramObjects();
