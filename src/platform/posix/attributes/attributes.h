// What the reading and the writing of attribute bits share: where an entry's
// bits are kept, and the form of the stored text.
//
// Where the file system keeps Windows attributes itself (NTFS, FAT: see
// filesystems.h), all four bits are its own. Elsewhere read-only is the
// owner's write permission bit, and hidden, system and archive are stored as
// hexadecimal text ("0x22") where the host keeps such texts (xattr.h: on
// Linux the extended attribute user.DOSATTRIB); without it a file reads as
// archive and a directory as plain directory.
//
// readattributes.h reads an entry as a listing shows it; writeattributes.h
// gives an entry its bits.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace plat::posix {

// The attribute bits kept in the stored text.
inline constexpr std::uint32_t StoredBits = faHidden | faSysFile | faArchive;

// Parses a stored text of Length bytes; false when it is not one.
bool ParseStoredBits(const char* Text, ssize_t Length, std::uint32_t& Bits);
// The stored text that holds the stored bits among Bits.
std::string StoredText(std::uint32_t Bits);

// What is known of an entry's stored bits without reading them again: what
// a copy left, for the attribute writes that follow it.
enum class TStoredKind : std::uint8_t {
  skUnknown, // nothing: they are read where they matter
  skAbsent,  // the entry has no stored text: a write must make one
  skBits,    // the entry's stored text holds Bits
};
struct TStored {
  TStoredKind Kind = TStoredKind::skUnknown;
  std::uint32_t Bits = 0; // with skBits, the stored bits
};
inline constexpr TStored StoredUnknown{};
inline constexpr TStored StoredAbsent{TStoredKind::skAbsent, 0};
constexpr TStored StoredAre(std::uint32_t Bits) {
  return {TStoredKind::skBits, Bits};
}

} // namespace plat::posix
