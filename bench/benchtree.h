// Generated trees for the benchmarks: Files files, 20 to a directory, the
// directories taken breadth-first from a tree of ten subdirectories each; or
// Files files all in one directory.
#pragma once

#include <string>

namespace bench {

// Makes the tree at Root (a host path) unless it is there already from an
// earlier run; returns the number of entries (files and directories).
long MakeTree(const std::string& Root, long Files);
// The same for a tree of one flat directory that holds all Files files.
long MakeFlatTree(const std::string& Root, long Files);
// A fresh, empty directory for this process below the temporary directory.
std::string WorkDir(const std::string& Name);
void RemoveTree(const std::string& Root);

} // namespace bench
