// The run sequence of one synchronisation.
#pragma once

// Runs every step in order; returns only after a complete run.
void RunSequence();
