// Placeholder until the version reader lands.
#include "version/verres.h"
