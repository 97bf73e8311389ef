// Placeholder until the tokenizer lands.
#include "cmdline/par.h"
