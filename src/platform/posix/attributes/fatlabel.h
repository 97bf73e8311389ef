// The volume label of a FAT volume, as its root directory keeps it: an entry
// of its own with the volume bit, which Windows never lists. The FUSE FAT
// driver lists it as an empty file of the root directory, named as a short
// name is shown (the eight characters of the name and the three of the
// extension, without their spaces, joined by a dot when there is an
// extension); a listing there must pass it over, and nothing may delete it.
#pragma once

#include <string>

namespace plat::posix {

// Reads the label of the FAT volume in the image or device open on Fd, in
// the form the FUSE FAT driver lists it. Returns false when Fd holds no FAT
// volume or cannot be read; true with Label empty when the volume has none.
bool ReadFatLabel(int Fd, std::string& Label);

} // namespace plat::posix
