// Placeholder until the scanner lands.
#include "tree/scanner.h"
