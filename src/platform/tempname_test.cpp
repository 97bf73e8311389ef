// The program's own temporary names: exactly which names they are. A name
// of their form that the program did not give, its check missing or wrong,
// is none of them.
#include "platform/tempname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TempNames, OnlyANameWithItsRightCheckIsOne) {
  const plat::TTempName Copy = {
      .Kind = plat::TTempKind::tkCopy, .Pid = 0x1f2e, .Counter = 0xa, .Machine = 0xc0ffee};
  const std::string Text = plat::TempNameText(Copy);
  ASSERT_EQ(Text.rfind(".~mv1f2e-a-00c0ffee-", 0), 0U) << Text;
  ASSERT_EQ(Text.size(), std::string(".~mv1f2e-a-00c0ffee-").size() + 16 + 4) << Text;
  EXPECT_EQ(Text.substr(Text.size() - 4), ".tmp");
  plat::TTempName Parsed;
  ASSERT_TRUE(plat::ParseTempName(Text, Parsed));
  EXPECT_EQ(Parsed, Copy);

  plat::TTempName Note = Copy;
  Note.Kind = plat::TTempKind::tkRenameNote;
  const std::string NoteText = plat::TempNameText(Note);
  EXPECT_EQ(NoteText.substr(NoteText.size() - 4), ".ren");
  ASSERT_TRUE(plat::ParseTempName(NoteText, Parsed));
  EXPECT_EQ(Parsed, Note);

  // The check of one name is no check of another.
  std::string OtherPid = Text;
  OtherPid[4] = '2';
  std::string OtherCheck = Text;
  OtherCheck[OtherCheck.size() - 5] = OtherCheck[OtherCheck.size() - 5] == '0' ? '1' : '0';
  const std::string OtherKind = Text.substr(0, Text.size() - 4) + ".ren";
  std::string Upper = Text;
  Upper[Upper.size() - 6] = static_cast<char>(Upper[Upper.size() - 6] >= 'a' ? 'A' : 'a');
  for (const std::string& Other : std::vector<std::string>{
           OtherPid, OtherCheck, OtherKind, Upper, ".~mv1a2b-3c4d.tmp", ".~mv1f2e-a.tmp",
           ".~mv1f2e-a-00c0ffee.tmp", "x" + Text, Text + "x", ".~MV" + Text.substr(4),
           ".~mv01f2e" + Text.substr(8), std::string(".~mv1f2e-a-c0ffee-") + Text.substr(20)}) {
    EXPECT_FALSE(plat::ParseTempName(Other, Parsed)) << Other;
  }
}

} // namespace
