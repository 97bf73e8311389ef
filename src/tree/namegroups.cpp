/*
 * Keeps the names a tree holds more than once in one set and the directories above them in
 * another, so that each question takes only a few hash lookups.
 */
#include "tree/namegroups.h"

#include "platform/rtl.h"

// Must fold the same letters as TFoldedEqual: names equal there need equal hashes, or lookups miss
// them.
std::size_t TFoldedHash::operator()(std::string_view Name) const {
  return static_cast<std::size_t>(rtl::FoldedHash(Name));
}

bool TFoldedEqual::operator()(std::string_view A, std::string_view B) const {
  return rtl::SameTextAscii(A, B);
}

void AddNameGroup(TNameGroups& Groups, std::string_view RelativeName) {
  // Only what lies at or below a recorded name is dropped; "a" recorded after "a\b" leaves both in
  // Names.
  if (InNameGroup(Groups, RelativeName)) {
    return;
  }
  // For "a\b\c" this adds "a" and "a\b".
  for (std::size_t At = RelativeName.find('\\'); At != std::string_view::npos;
       At = RelativeName.find('\\', At + 1)) {
    Groups.Holders.emplace(RelativeName.substr(0, At));
  }
  Groups.Names.emplace(RelativeName);
}

bool IsNameGroup(const TNameGroups& Groups, std::string_view RelativeName) {
  return !Groups.Names.empty() && Groups.Names.contains(RelativeName);
}

bool InNameGroup(const TNameGroups& Groups, std::string_view RelativeName) {
  if (Groups.Names.empty()) {
    return false;
  }
  // The name itself and each directory on its way.
  for (std::size_t At = RelativeName.find('\\'); At != std::string_view::npos;
       At = RelativeName.find('\\', At + 1)) {
    if (Groups.Names.contains(RelativeName.substr(0, At))) {
      return true;
    }
  }
  return Groups.Names.contains(RelativeName);
}

bool HoldsNameGroup(const TNameGroups& Groups, std::string_view RelativeName) {
  return !Groups.Holders.empty() && Groups.Holders.contains(RelativeName);
}
