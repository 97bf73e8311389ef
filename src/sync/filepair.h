// The decision for a file present in both trees.
#pragma once

#include "base/settings.h"
#include "sync/labels.h"
#include "tree/direntry.h"

#include <cstdint>
#include <string>

// Which copy, if any, a file present in both trees gets from the dates,
// the sizes and the mode: none (the attributes or the name case may still
// be written), Source's over Target (cwForward), Source's older one over
// Target (cwOlderForward, absolute master-slave only), or Target's back over
// Source (cwBack). An invalid date raises EConvertError.
enum class TCopyWay { cwNone, cwForward, cwOlderForward, cwBack };
TCopyWay CopyWayOf(const TDirEntry& Source, const TDirEntry& Target, TSyncMode Mode);

// Copies in the direction the dates and the mode give, or writes the
// attributes only, or corrects the letter case of a name. True when the file
// system was changed.
bool SyncFilePair(const TDirEntry& Source, const TDirEntry& Target, const std::string& RelativeName,
                  TSyncMode Mode, bool Force, bool Quiet, bool Simulate,
                  const TLabelTable& SourceLabels, const TLabelTable& TargetLabels);

// 0 when the packed DOS date-times A and B are the same instant, 1 when A is
// later, -1 when it is earlier. An invalid value raises EConvertError.
std::int32_t CompareFileDates(std::uint32_t A, std::uint32_t B);
