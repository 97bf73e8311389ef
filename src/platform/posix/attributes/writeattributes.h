// Giving an entry its attribute bits, and what a change must respect of
// them. The bits go where the entry's file system keeps them (attributes.h);
// what is already as asked is left unwritten, and a bit that the file system
// cannot hold is left as it is without failing the write.
#pragma once

#include "platform/posix/attributes/attributes.h"
#include "platform/posix/attributes/attrtarget.h"
#include "platform/posix/attributes/filesystems.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace plat::posix {

// Word with its bits among read-only, hidden, system and archive replaced by
// those of Attr: what a file system's own attribute word becomes.
std::uint32_t WordWith(std::uint32_t Word, std::uint32_t Attr);

// Whether Error, from a permission write on an entry of the file system
// System, says that the file system keeps no Unix permissions (FAT, exFAT
// and others), so that the write is left undone and the rest goes on: the
// file system offers no such write, or it is known to keep none and refuses
// it. Anywhere else a refusal is a failure: the entry is immutable, a policy
// of the system forbids the change, or the user may not make it.
bool ModeNotKept(int Error, const TFileSystem& System);

// Whether the entry Name of the open directory Dir, whose status is St, is a
// read-only regular file: one that a change must neither replace nor delete.
bool IsReadOnlyFile(int Dir, const std::string& Name, const struct stat& St);

// Sets the attribute bits of the opened entry, whose status is St: the file
// system's own word, or else the owner write bit and the stored bits (whose
// present value Known gives, when they are known).
int WriteAttributes(const TAttrTarget& Target, const struct stat& St, std::uint32_t Attr,
                    TStored Known = StoredUnknown);

// Whether WriteAttributes would write nothing to a regular file whose status
// is St and whose stored bits are Stored, on a file system already learnt
// (filesystems.h): its permissions already say read-only as Attr does, and
// its stored bits are those of Attr, or none can be kept where it lies.
bool AttributesAlreadyAre(const struct stat& St, std::uint32_t Attr, TStored Stored);

} // namespace plat::posix
