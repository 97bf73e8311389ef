// Trees as data: written from a table, read back into one.

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fx {

namespace fs = std::filesystem;

namespace {

constexpr const char* DosAttribName = "user.DOSATTRIB";

bool IsDirNode(const TNode& Node) {
  return !Node.Path.empty() && Node.Path.back() == '/';
}

unsigned DefaultMode(bool IsDir) {
  return IsDir ? 0755 : 0644;
}

} // namespace

void PrintTo(const TNode& Node, std::ostream* Out) {
  *Out << "{\"" << Node.Path << "\", \"" << Node.Contents << "\", " << Node.Mtime << ", \""
       << Node.Attrib << "\", 0" << std::oct << Node.Mode << std::dec << "}";
}

void SetDosAttrib(const std::string& Path, const std::string& Text) {
  ASSERT_EQ(lsetxattr(Path.c_str(), DosAttribName, Text.data(), Text.size(), 0), 0)
      << Path << ": " << std::strerror(errno);
}

std::string DosAttrib(const std::string& Path) {
  char Buffer[256];
  const ssize_t N = lgetxattr(Path.c_str(), DosAttribName, Buffer, sizeof Buffer);
  return N < 0 ? std::string() : std::string(Buffer, static_cast<std::size_t>(N));
}

void Chmod(const std::string& Path, unsigned Mode) {
  ASSERT_EQ(chmod(Path.c_str(), static_cast<mode_t>(Mode)), 0)
      << Path << ": " << std::strerror(errno);
}

void WriteTree(const std::string& Root, const TTree& Tree) {
  // The program's own new files and directories get the usual modes too.
  umask(022);
  for (const auto& Node : Tree) {
    const std::string Path = Root + "/" + Node.Path;
    if (IsDirNode(Node)) {
      MakeDirs(Path);
    } else {
      MakeDirs(fs::path(Path).parent_path().string());
      WriteFile(Path, Node.Contents);
      SetMtime(Path, Node.Mtime);
    }
    if (!Node.Attrib.empty()) {
      SetDosAttrib(Path, Node.Attrib);
    }
  }
  // Deepest first, so that taking the write bit from a directory comes after
  // everything inside it is in place.
  TTree ByDepth = Tree;
  std::sort(ByDepth.begin(), ByDepth.end(),
            [](const TNode& A, const TNode& B) { return A.Path > B.Path; });
  for (const auto& Node : ByDepth) {
    if (Node.Mode != 0) {
      Chmod(Root + "/" + Node.Path, Node.Mode);
    }
  }
}

TTree ReadTree(const std::string& Root) {
  TTree Tree;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Root, Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    const std::string Path = It->path().string();
    struct stat St {};
    if (lstat(Path.c_str(), &St) != 0) {
      ADD_FAILURE() << Path << ": " << std::strerror(errno);
      continue;
    }
    const bool IsDir = S_ISDIR(St.st_mode);
    TNode Node;
    Node.Path = fs::relative(It->path(), Root).string() + (IsDir ? "/" : "");
    if (!IsDir) {
      Node.Contents = ReadFile(Path);
      Node.Mtime = St.st_mtim.tv_sec;
    }
    Node.Attrib = DosAttrib(Path);
    const unsigned Mode = static_cast<unsigned>(St.st_mode & 07777);
    Node.Mode = Mode == DefaultMode(IsDir) ? 0 : Mode;
    Tree.push_back(Node);
  }
  EXPECT_FALSE(Ec) << Root << ": " << Ec.message();
  std::sort(Tree.begin(), Tree.end(),
            [](const TNode& A, const TNode& B) { return A.Path < B.Path; });
  return Tree;
}

} // namespace fx
