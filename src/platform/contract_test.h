// What the tests of the platform interface share. They are written against
// platform.h and the host seam alone, so that every backend runs them as they
// are: each starts from the state of a process that has just started, in a
// fresh temporary directory that the host sets up.
#pragma once

#include "platform/platform.h"
#include "support/fixture.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ct {

// One entry as a listing delivered it.
struct TFound {
  std::string Name;
  std::uint32_t Attr = 0;
  std::uint32_t Time = 0;
  std::uint32_t Size = 0;
};

struct TListing {
  std::vector<TFound> Found;
  int EndCode = 0;   // what the last call returned
  int LastError = 0; // and what it left in LastError()
};

// Every entry that a search on Path with Mask delivers, and how it ended.
inline TListing List(const std::string& Path, std::uint32_t Mask) {
  TListing Result;
  plat::TSearchRec Rec;
  int Code = plat::FindFirst(Path, Mask, Rec);
  while (Code == 0) {
    Result.Found.push_back({Rec.Name, Rec.Attr, Rec.Time, Rec.Size});
    Code = plat::FindNext(Rec);
  }
  Result.LastError = plat::LastError();
  plat::FindClose(Rec);
  Result.EndCode = Code;
  return Result;
}

// The names of a listing in the order delivered, and in byte order.
inline std::vector<std::string> Names(const TListing& Listing) {
  std::vector<std::string> Result;
  Result.reserve(Listing.Found.size());
  for (const auto& F : Listing.Found) {
    Result.push_back(F.Name);
  }
  return Result;
}
inline std::vector<std::string> SortedNames(const TListing& Listing) {
  std::vector<std::string> Result = Names(Listing);
  std::sort(Result.begin(), Result.end());
  return Result;
}

// Everything below HostDir as the host shows it, one line per entry in path
// order: a link as such, a directory with its attributes, a file with its
// attributes, last-write time and contents. Equal before and after a call,
// the call changed nothing there.
inline void AddSnapshot(const std::string& HostDir, const std::string& Prefix,
                        std::vector<std::string>& Lines) {
  for (const std::string& Name : fx::EntryNames(HostDir)) {
    std::string Host = HostDir + "/";
    Host += Name;
    const std::string Path = Prefix + Name;
    if (fx::IsLink(Host)) {
      Lines.push_back(Path + " link");
    } else if (fx::IsDirectory(Host)) {
      Lines.push_back(Path + "/ attr " + std::to_string(fx::Attributes(Host)));
      AddSnapshot(Host, Path + "/", Lines);
    } else {
      Lines.push_back(Path + " attr " + std::to_string(fx::Attributes(Host)) + " time " +
                      std::to_string(fx::Mtime(Host)) + " \"" + fx::ReadFile(Host) + "\"");
    }
  }
}
inline std::vector<std::string> Snapshot(const std::string& HostDir) {
  std::vector<std::string> Lines;
  AddSnapshot(HostDir, "", Lines);
  return Lines;
}

// The fixture of every platform test: a clean platform state and a fresh
// temporary directory.
class TPlatformTest : public ::testing::Test {
protected:
  void SetUp() override { plat::ResetState(); }

  // An entry below the test directory ("a/b"; empty for the directory
  // itself), as the host and as the program name it.
  std::string Host(const std::string& Relative) const {
    return Relative.empty() ? Dir.Path() : Dir / Relative;
  }
  std::string Path(const std::string& Relative) const { return fx::Internal(Host(Relative)); }

  // Lists a directory below the test directory through the platform, which
  // makes it part of a tree.
  void ListDir(const std::string& Relative) const {
    plat::TSearchRec Rec;
    EXPECT_EQ(plat::FindFirst(Path(Relative) + "\\*.*", plat::faAnyFile, Rec), 0) << Relative;
    plat::FindClose(Rec);
  }

  // The attributes that a search for the entry alone delivers.
  std::uint32_t SearchAttr(const std::string& Relative) const {
    const TListing Listing = List(Path(Relative), plat::faAnyFile);
    EXPECT_EQ(Listing.Found.size(), 1u) << Relative;
    return Listing.Found.empty() ? 0xFFFFFFFFu : Listing.Found[0].Attr;
  }

  bool KeepsStoredAttributes() const { return fx::KeepsStoredAttributes(Dir.Path()); }

  fx::TTempDir Dir;
};

} // namespace ct
