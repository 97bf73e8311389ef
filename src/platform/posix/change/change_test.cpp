// What a copy remembers of its two files lasts until the next change: an
// attribute write that follows the copy at once goes by it, one after any
// other change sees the files as they are.
#include "platform/platform.h"
#include "platform/posix/attributes/hostfile_test.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string In(const fx::TTempDir& Dir, const std::string& Name) {
  return fx::Internal(Dir / Name);
}

TEST(CopyKnowledge, LastsUntilAnyOtherChange) {
  const struct {
    const char* What;
    std::function<bool(const fx::TTempDir&)> Between; // empty: nothing between
    bool Kept; // the attribute write still goes by what the copy knew
  } Cases[] = {
      {"nothing", {}, true},
      {"an attribute write of the copy's source",
       [](const fx::TTempDir& D) { return plat::SetAttributes(In(D, "a"), plat::faArchive); },
       true},
      {"an attribute write of another file",
       [](const fx::TTempDir& D) { return plat::SetAttributes(In(D, "o"), plat::faArchive); },
       false},
      {"another copy",
       [](const fx::TTempDir& D) { return plat::FileCopy(In(D, "o"), In(D, "o2"), true); }, false},
      {"a move", [](const fx::TTempDir& D) { return plat::FileMove(In(D, "o"), In(D, "m")); },
       false},
      {"a delete", [](const fx::TTempDir& D) { return plat::FileDelete(In(D, "o")); }, false},
      {"a new directory", [](const fx::TTempDir& D) { return plat::DirCreate(In(D, "new")); },
       false},
      {"a removed directory", [](const fx::TTempDir& D) { return plat::DirRemove(In(D, "empty")); },
       false},
      {"a reset",
       [](const fx::TTempDir&) {
         plat::ResetState();
         return true;
       },
       false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    plat::ResetState();
    fx::TTempDir Dir;
    fx::WriteFile(Dir / "a", "a");
    fx::WriteFile(Dir / "o", "o");
    fx::MakeDirs(Dir / "empty");
    hostfile::SetStoredText(Dir / "a", "0x20");
    ASSERT_TRUE(plat::FileCopy(In(Dir, "a"), In(Dir, "b"), true));
    if (Case.Between) {
      ASSERT_TRUE(Case.Between(Dir));
    }
    // Another program changes the copy behind this process's back; a write
    // that reads the file again sees that its bits must be written.
    hostfile::SetStoredText(Dir / "b", "0x2");
    ASSERT_TRUE(plat::SetAttributes(In(Dir, "b"), plat::faArchive));
    EXPECT_EQ(hostfile::StoredText(Dir / "b"), Case.Kept ? "0x2" : "0x20");
  }
}

} // namespace
