#include "tree/direntry.h"

std::string RelativeName(const std::string& Path, std::size_t RootLength) {
  if (RootLength >= Path.size()) {
    return std::string();
  }
  return Path.substr(RootLength);
}
