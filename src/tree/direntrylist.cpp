// Placeholder until the entry list lands.
#include "tree/direntrylist.h"
