// The label of a FAT volume read from images that mkfs.vfat makes, of each
// kind of FAT, in the form the FUSE FAT driver lists it.
#include "platform/posix/attributes/fatlabel.h"

#include "platform/posix/base/fd.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>

namespace {

TEST(FatLabel, IsReadFromTheRootDirectoryOfEachKindOfFat) {
  if (std::system("command -v mkfs.vfat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mkfs.vfat is not installed";
  }
  // A label splits after its eighth character, so ABCDEFGHIJK gains a dot, while MY STICK fits in
  // eight and only loses its space.
  struct {
    const char* Bits;
    std::string Label;
    std::string Listed;
  } Cases[] = {
      {"12", "MYSTICK", "MYSTICK"},
      {"16", "ABCDEFGHIJK", "ABCDEFGH.IJK"},
      {"32", "MY STICK", "MYSTICK"},
      {"32", "", ""},
  };
  fx::TTempDir Dir;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Bits) + " " + Case.Label);
    const std::string Image = Dir / "image";
    // The last case's image goes first, since truncate to the same size would keep its contents.
    std::string Make = "rm -f '" + Image;
    // ReadLayout takes 65525 clusters or more for FAT32: 40M is 81920 sectors of 512 bytes, enough
    // only with one sector to a cluster.
    Make += "' && truncate -s 40M '" + Image;
    Make += "' && mkfs.vfat -F ";
    Make += Case.Bits;
    if (!Case.Label.empty()) {
      Make += " -n '" + Case.Label + "'";
    }
    Make += " '" + Image + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(Make.c_str()), 0);
    const plat::posix::TFd Fd(open(Image.c_str(), O_RDONLY | O_CLOEXEC));
    // Starts non-empty so that the unlabelled case proves the label is cleared.
    std::string Label = "?";
    EXPECT_TRUE(plat::posix::ReadFatLabel(Fd.Get(), Label));
    EXPECT_EQ(Label, Case.Listed);
  }
  // Long enough for a whole boot sector, but bytes 510 and 511 are not 0x55 and 0xAA.
  fx::WriteFile(Dir / "plain", std::string(4096, 'x'));
  const plat::posix::TFd Plain(open((Dir / "plain").c_str(), O_RDONLY | O_CLOEXEC));
  std::string Label;
  EXPECT_FALSE(plat::posix::ReadFatLabel(Plain.Get(), Label));
}

} // namespace
