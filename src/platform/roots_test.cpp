// The rules of the trees' roots as texts, for both forms of path: where a
// tree ends (the contract tests see only whole directories of one spelling).
#include "platform/roots.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const plat::TPathForm Posix{'/', false};
const plat::TPathForm Windows{'\\', true};

TEST(Roots, APathLiesBelowARootOnlyAtASeparatorAndInTheFormsLetterCase) {
  const struct {
    const char* Path;
    const char* Root;
    plat::TPathForm Form;
    bool Below;
  } Cases[] = {
      {"/t/d1", "/t/d1", Posix, true},
      {"/t/d1/sub/x", "/t/d1", Posix, true},
      {"/t/d10", "/t/d1", Posix, false}, // a longer name is another directory
      {"/t", "/t/d1", Posix, false},
      {"/t/D1/x", "/t/d1", Posix, false}, // another directory on POSIX
      {"/anything", "/", Posix, true},    // a file system's root keeps its separator
      {"C:\\T\\D1\\x", "c:\\t\\d1", Windows, true},
      {"C:\\t\\d10", "C:\\t\\d1", Windows, false},
      {"C:\\x", "C:\\", Windows, true},
      {"C:\\t\\d1/x", "C:\\t\\d1", Windows, false}, // the form's separator only
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(plat::AtOrBelow(C.Path, C.Root, C.Form), C.Below) << C.Path << " in " << C.Root;
  }
}

TEST(Roots, TheFirstListedIsTheRootANestedOneIsNoneAndAGoneOneTakesThoseBelowIt) {
  plat::TRoots<int> Roots(Posix);
  int Made = 0;
  const auto Hold = [&Made](int& Held) {
    Held = ++Made;
    return true;
  };
  Roots.NoteListed("/t/d1/sub", Hold);
  Roots.NoteListed("/t/d1", Hold);                       // holds the first: both are roots
  Roots.NoteListed("/t/d1/sub/x", Hold);                 // in a tree: no new root, nothing held
  Roots.NoteListed("/t/d2", [](int&) { return false; }); // cannot be held: no root
  EXPECT_EQ(Made, 2);
  ASSERT_TRUE(Roots.RootOf("/t/d1/sub/x/y"));
  EXPECT_EQ(Roots.RootOf("/t/d1/sub/x/y")->Path, "/t/d1/sub"); // the nearest
  EXPECT_EQ(Roots.RootOf("/t/d1/sub/x/y")->Below, "x/y");
  EXPECT_EQ(Roots.RootOf("/t/d1/other")->Held, 2);
  EXPECT_EQ(Roots.RootOf("/t/d1")->Below, "");
  EXPECT_FALSE(Roots.RootOf("/t/d2"));

  Roots.NoteGone("/t/d1/sub/x"); // below every root: none leaves
  EXPECT_EQ(Roots.RootOf("/t/d1/sub/x")->Path, "/t/d1/sub");
  Roots.NoteGone("/t"); // above both: both leave
  EXPECT_FALSE(Roots.RootOf("/t/d1/sub"));
  Roots.NoteListed("/t/d1/sub/x", Hold); // now a root of its own
  EXPECT_EQ(Roots.RootOf("/t/d1/sub/x")->Held, 3);
}

} // namespace
