// Lets a death test see what the code under test writes to standard output.
#pragma once

namespace fx {

// From now on, standard output of this process goes where standard error
// goes, so that a death test can match the program's messages.
void StdoutToStderr();

} // namespace fx
