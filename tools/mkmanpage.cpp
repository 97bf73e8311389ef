// Writes the manual page at build time:
//   mkmanpage MANUAL VERSION OUTPUT
// MANUAL is the plain-text manual, VERSION the project version; OUTPUT
// receives the page (tools/manpage.h).

#include "tools/manpage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int ArgCount, char** Args) {
  if (ArgCount != 4) {
    std::fprintf(stderr, "usage: mkmanpage MANUAL VERSION OUTPUT\n");
    return 1;
  }
  std::ifstream In(Args[1], std::ios::binary);
  std::ostringstream Manual;
  if (In.is_open()) {
    Manual << In.rdbuf();
  }
  if (!In.is_open() || In.bad()) {
    std::fprintf(stderr, "mkmanpage: cannot read %s: %s\n", Args[1], std::strerror(errno));
    return 1;
  }
  std::ofstream Out(Args[3], std::ios::binary | std::ios::trunc);
  Out << tools::ManPage(Manual.str(), Args[2]);
  Out.close();
  if (!Out) {
    std::fprintf(stderr, "mkmanpage: cannot write %s: %s\n", Args[3], std::strerror(errno));
    return 1;
  }
  return 0;
}
