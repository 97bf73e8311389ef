// Trees as data: written from a table, read back into one, through the host
// seam only.

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

namespace fx {

namespace fs = std::filesystem;

namespace {

// A trailing '/' marks a directory in a tree; ReadTree adds it to the paths it builds.
bool IsDirNode(const TNode& Node) {
  return !Node.Path.empty() && Node.Path.back() == '/';
}

// The bits of an entry that nobody gave any.
std::uint32_t UsualAttributes(bool IsDir) {
  return IsDir ? 0 : atArchive;
}

std::string AttribText(std::uint32_t Attr) {
  // The longest text, "0xffffffff", takes 11 characters with its end mark.
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%x", static_cast<unsigned>(Attr));
  return Text;
}

// The bits a node stands for; a text that is no attribute value fails the test.
std::uint32_t AttributesOf(const TNode& Node) {
  if (Node.Attrib.empty()) {
    return UsualAttributes(IsDirNode(Node));
  }
  // More than two characters are asked for, so a bare "0x" is refused.
  const bool Prefixed = Node.Attrib.size() > 2 && Node.Attrib.rfind("0x", 0) == 0;
  const char* const Last = Node.Attrib.data() + Node.Attrib.size();
  std::uint32_t Value = 0;
  // from_chars accepts no "0x" and is therefore started behind it. Without the prefix it gets an
  // empty range and reports an error. It stops at the first character that is no digit, so End has
  // to be Last: "0x2g" is refused.
  const auto [End, Error] =
      std::from_chars(Prefixed ? Node.Attrib.data() + 2 : Last, Last, Value, 16);
  const bool Hex = Prefixed && End == Last && Error == std::errc();
  if (!Hex || (Value & ~atAll) != 0) {
    ADD_FAILURE() << Node.Path << ": no attribute value: \"" << Node.Attrib << "\"";
    // The usual bits are returned so that the test, already marked as failed, can go on.
    return UsualAttributes(IsDirNode(Node));
  }
  return Value;
}

// Whether the tests' temporary directory keeps stored attributes; asked once.
bool TempKeepsStoredAttributes() {
  // A static local is initialized once, so the probe directory is made on the first call and later
  // calls reuse the answer.
  static const bool Keeps = [] {
    const TTempDir Probe;
    return KeepsStoredAttributes(Probe.Path());
  }();
  return Keeps;
}

// GTEST_SKIP returns from the function it stands in and needs that to be void, hence this helper
// for TreesCanBeMade, which returns a bool.
void SkipCase(const std::string& Name) {
  GTEST_SKIP() << NoStoredAttributes << ": " << Name;
}

} // namespace

// GoogleTest finds this function by its name and prints nodes with it when a comparison fails, in
// the form of a table row.
void PrintTo(const TNode& Node, std::ostream* Out) {
  *Out << "{\"" << Node.Path << "\", \"" << Node.Contents << "\", " << Node.Mtime << ", \""
       << Node.Attrib << "\"";
  if (!Node.HostState.empty()) {
    *Out << ", \"" << Node.HostState << "\"";
  }
  *Out << "}";
}

void WriteTree(const std::string& Root, const TTree& Tree) {
  MakeNewEntriesUsual();
  for (const auto& Node : Tree) {
    EXPECT_EQ(Node.HostState, "") << Node.Path << ": a tree to write sets no host state";
    const std::string Path = Root + "/" + Node.Path;
    if (IsDirNode(Node)) {
      MakeDirs(Path);
    } else {
      // Parent directories are made as needed, so a tree may list "a/b" without "a/".
      MakeDirs(HostPathOf(FsPath(Path).parent_path()));
      WriteFile(Path, Node.Contents);
      // The time is set after the contents, as writing would move it again.
      SetMtime(Path, Node.Mtime);
    }
  }
  // Deepest first, so that making a directory read-only comes after
  // everything inside it is in place.
  TTree ByDepth = Tree;
  // Descending order puts "a/b" before "a/", since a path sorts above its own prefix.
  std::sort(ByDepth.begin(), ByDepth.end(),
            [](const TNode& A, const TNode& B) { return A.Path > B.Path; });
  for (const auto& Node : ByDepth) {
    if (!Node.Attrib.empty()) {
      SetAttributes(Root + "/" + Node.Path, AttributesOf(Node));
    }
  }
}

bool IsFuseHidden(const std::string& Name) {
  return Name.rfind(".fuse_hidden", 0) == 0;
}

TTree ReadTree(const std::string& Root) {
  TTree Tree;
  std::error_code Ec;
  // With an error code the iterator does not throw; an error ends the loop and is reported by the
  // expectation after it.
  for (auto It = fs::recursive_directory_iterator(FsPath(Root), Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    const std::string Path = HostPathOf(It->path());
    if (IsFuseHidden(It->path().filename().string())) {
      continue;
    }
    // A link is an entry of its own, never the directory it may point to.
    std::error_code StatusEc;
    const bool IsDir = fs::is_directory(It->symlink_status(StatusEc));
    TNode Node;
    std::string Relative = HostPathOf(fs::relative(It->path(), FsPath(Root)));
    std::replace(Relative.begin(), Relative.end(), static_cast<char>(fs::path::preferred_separator),
                 '/');
    Node.Path = Relative + (IsDir ? "/" : "");
    if (!IsDir) {
      Node.Contents = ReadFile(Path);
      Node.Mtime = Mtime(Path);
    }
    const std::uint32_t Attr = Attributes(Path);
    // Usual bits become an empty text, as in a written table, so a tree read back can equal the
    // one it was made from.
    Node.Attrib = Attr == UsualAttributes(IsDir) ? "" : AttribText(Attr);
    Node.HostState = UnusualHostState(Path);
    Tree.push_back(Node);
  }
  EXPECT_FALSE(Ec) << Root << ": " << Ec.message();
  // The iterator promises no order; sorting by path makes two trees comparable node by node.
  std::sort(Tree.begin(), Tree.end(),
            [](const TNode& A, const TNode& B) { return A.Path < B.Path; });
  return Tree;
}

TTree ContentsAndTimes(TTree Tree) {
  for (auto& Node : Tree) {
    Node.Attrib.clear();
    Node.HostState.clear();
  }
  return Tree;
}

bool NeedsStoredAttributes(const TTree& Tree) {
  return std::any_of(Tree.begin(), Tree.end(), [](const TNode& Node) {
    // The read-only bit is left out of the question. A file with that bit alone still needs stored
    // attributes, because it lacks the usual archive bit.
    return (AttributesOf(Node) & ~atReadOnly) != UsualAttributes(IsDirNode(Node));
  });
}

bool TreesCanBeMade(const std::string& Name, const std::vector<TTree>& Trees) {
  // The temporary directory is probed just when some tree needs stored attributes. On false the
  // test is already marked as skipped, and the caller has to leave it.
  if (std::none_of(Trees.begin(), Trees.end(), NeedsStoredAttributes) ||
      TempKeepsStoredAttributes()) {
    return true;
  }
  SkipCase(Name);
  return false;
}

} // namespace fx
