// The names under which one scanned tree holds more than one entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

// A directory of a case-sensitive file system can hold names that differ
// only in ASCII letter case (Makefile and makefile). The pairing ignores
// letter case, so it cannot tell such entries apart: whatever it did with one
// of them it would do with the data of the other. Such a name, in either
// tree, and everything below it, is left alone in both trees.
//
// Names are relative to the tree's root and compared as the pairing compares
// them, ASCII letter case ignored; a lookup takes any part of a name as it
// stands, without a copy.
struct TFoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view Name) const;
};
struct TFoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const;
};
using TNameSet = std::unordered_set<std::string, TFoldedHash, TFoldedEqual>;

struct TNameGroups {
  TNameSet Names;
  // Every directory above one of Names (which then never is empty).
  TNameSet Holders;
};

// Records RelativeName as a name the tree holds more than once; nothing is
// recorded below a name already recorded.
void AddNameGroup(TNameGroups& Groups, std::string_view RelativeName);

// Whether RelativeName is one of the recorded names.
bool IsNameGroup(const TNameGroups& Groups, std::string_view RelativeName);

// Whether RelativeName is one of the recorded names or lies below one.
bool InNameGroup(const TNameGroups& Groups, std::string_view RelativeName);

// Whether the directory RelativeName holds a recorded name, at any depth.
bool HoldsNameGroup(const TNameGroups& Groups, std::string_view RelativeName);
