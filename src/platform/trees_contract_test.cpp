// The trees: no change reaches through a link inside a listed tree to what
// lies outside, a link is an entry of its own directory, and what counts as
// a tree is decided by what was listed, until the state is reset.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A tree with a link L to a directory outside it, and a file to copy in.
class TreeContract : public ct::TPlatformTest {
protected:
  void SetUp() override {
    TPlatformTest::SetUp();
    fx::MakeDirs(Host("outside/d"));
    fx::MakeDirs(Host("outside/empty"));
    fx::WriteFile(Host("outside/victim"), "keep");
    fx::WriteFile(Host("outside/d/inner"), "keep");
    fx::MakeDirs(Host("tree/real"));
    fx::MakeLink(Host("outside"), Host("tree/L"));
    fx::WriteFile(Host("src"), "x");
  }
};

TEST_F(TreeContract, NoChangeReachesThroughALinkedDirectoryOfAListedTree) {
  ListDir("tree");
  ListDir("tree/real");
  // A link listed below a tree does not count as part of it.
  ListDir("tree/L");
  struct TRow {
    const char* Call;
    std::function<bool()> Make;
  };
  const auto P = [this](const char* Relative) { return Path(Relative); };
  const TRow Rows[] = {
      {"FileCopy to a new file", [&] { return plat::FileCopy(P("src"), P("tree/L/new"), true); }},
      {"FileCopy over a file", [&] { return plat::FileCopy(P("src"), P("tree/L/victim"), false); }},
      {"FileCopy two levels down",
       [&] { return plat::FileCopy(P("src"), P("tree/L/d/inner"), false); }},
      {"FileMove within", [&] { return plat::FileMove(P("tree/L/victim"), P("tree/L/moved")); }},
      {"FileMove out of it", [&] { return plat::FileMove(P("tree/L/victim"), P("tree/moved")); }},
      {"FileMove into it", [&] { return plat::FileMove(P("src"), P("tree/L/moved")); }},
      {"FileDelete", [&] { return plat::FileDelete(P("tree/L/victim")); }},
      {"FileDelete two levels down", [&] { return plat::FileDelete(P("tree/L/d/inner")); }},
      {"SetAttributes", [&] { return plat::SetAttributes(P("tree/L/victim"), plat::faReadOnly); }},
      {"DirCreate", [&] { return plat::DirCreate(P("tree/L/made")); }},
      {"DirRemove", [&] { return plat::DirRemove(P("tree/L/empty")); }},
  };
  const auto Outside = ct::Snapshot(Host("outside"));
  for (const TRow& Row : Rows) {
    plat::SetLastError(0);
    EXPECT_FALSE(Row.Make()) << Row.Call;
    EXPECT_EQ(plat::LastError(), plat::ErrorLinkInPath) << Row.Call;
    EXPECT_EQ(ct::Snapshot(Host("outside")), Outside) << Row.Call;
  }
  EXPECT_EQ(fx::EntryNames(Host("tree")), (Strings{"L", "real"}));
  EXPECT_TRUE(fx::Exists(Host("src")));
  // Real directories of the tree are changed as usual.
  EXPECT_TRUE(plat::FileCopy(P("src"), P("tree/real/new"), true));
  EXPECT_TRUE(plat::DirCreate(P("tree/real/made")));
  EXPECT_TRUE(plat::FileCopy(P("src"), P("tree/real/made/new"), true));
}

TEST_F(TreeContract, ALinkIsAnEntryOfItsOwnDirectory) {
  fx::MakeLink(Host("outside/victim"), Host("tree/copied"));
  fx::MakeLink(Host("outside/victim"), Host("tree/deleted"));
  ListDir("tree");
  const auto Outside = ct::Snapshot(Host("outside"));
  // A copy over a link replaces the link.
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/copied"), false));
  EXPECT_FALSE(fx::IsLink(Host("tree/copied")));
  EXPECT_EQ(fx::ReadFile(Host("tree/copied")), "x");
  // A link to a file is deleted as a file, a link to a directory removed as
  // a directory; what they point to stays.
  ASSERT_TRUE(plat::FileDelete(Path("tree/deleted")));
  ASSERT_TRUE(plat::DirRemove(Path("tree/L")));
  EXPECT_EQ(fx::EntryNames(Host("tree")), (Strings{"copied", "real"}));
  EXPECT_EQ(ct::Snapshot(Host("outside")), Outside);
}

TEST_F(TreeContract, ATreeWhoseRootIsReachedThroughALinkIsChangedThroughIt) {
  // Through the root's own name, and through a link further up its path.
  fx::MakeDirs(Host("elsewhere/inside/d"));
  fx::MakeLink(Host("outside"), Host("root"));
  fx::MakeLink(Host("elsewhere"), Host("up"));
  for (const std::string Root : {"root", "up/inside"}) {
    SCOPED_TRACE(Root);
    ListDir(Root);
    ListDir(Root + "/d");
    ASSERT_TRUE(plat::FileCopy(Path("src"), Path(Root + "/d/copy"), true));
    ASSERT_TRUE(plat::DirCreate(Path(Root + "/made")));
    ASSERT_TRUE(plat::FileMove(Path(Root + "/d/copy"), Path(Root + "/made/moved")));
    ASSERT_TRUE(plat::SetAttributes(Path(Root + "/made/moved"), plat::faArchive));
    EXPECT_EQ(fx::ReadFile(Host(Root + "/made/moved")), "x");
    ASSERT_TRUE(plat::FileDelete(Path(Root + "/made/moved")));
    ASSERT_TRUE(plat::DirRemove(Path(Root + "/made")));
  }
}

TEST_F(TreeContract, WhatWasListedDecidesAndResettingTheStateForgetsIt) {
  // Nothing listed: an entry in no tree is changed without a check.
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/L/a"), true));
  // Once the tree is listed, not through its link.
  ListDir("tree");
  EXPECT_FALSE(plat::FileCopy(Path("src"), Path("tree/L/b"), true));
  EXPECT_EQ(plat::LastError(), plat::ErrorLinkInPath);
  // A fresh state knows no tree again.
  plat::ResetState();
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/L/b"), true));
  // Listed first, the linked directory is the root of a tree of its own and
  // counts as it is; the tree listed after it does not change that.
  plat::ResetState();
  ListDir("tree/L");
  ListDir("tree");
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/L/c"), true));
  EXPECT_EQ(fx::EntryNames(Host("outside")), (Strings{"a", "b", "c", "d", "empty", "victim"}));
}

TEST_F(TreeContract, ADirectoryThatWasRemovedOrRenamedLeavesItsTree) {
  struct TRow {
    const char* Change;
    std::function<bool(const std::string& Sub)> Make;
  };
  const TRow Rows[] = {
      {"DirRemove", [](const std::string& Sub) { return plat::DirRemove(Sub); }},
      {"FileMove", [](const std::string& Sub) { return plat::FileMove(Sub, Sub + "-old"); }},
  };
  const auto Outside = ct::Snapshot(Host("outside"));
  for (const TRow& Row : Rows) {
    const std::string Sub = std::string("tree/") + Row.Change;
    fx::MakeDirs(Host(Sub));
    ListDir("tree");
    ListDir(Sub);
    ASSERT_TRUE(Row.Make(Path(Sub))) << Row.Change;
    // A link now stands where the directory was.
    fx::MakeLink(Host("outside"), Host(Sub));
    EXPECT_FALSE(plat::FileCopy(Path("src"), Path(Sub + "/new"), true)) << Row.Change;
    EXPECT_EQ(plat::LastError(), plat::ErrorLinkInPath) << Row.Change;
    EXPECT_EQ(ct::Snapshot(Host("outside")), Outside) << Row.Change;
  }
}

} // namespace
