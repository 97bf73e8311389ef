// Correcting the letter case of an entry's name: two renames within its
// directory, by way of a temporary name no entry has.
#pragma once

#include "base/settings.h"
#include "platform/platform.h"
#include "sync/labels.h"

#include <string>

// Gives the last component of OldPath exactly the letters of the last
// component of ModelPath. Nothing at all happens when the two are equal byte
// for byte. Otherwise ProgressText (filled with RelativeName and the label of
// Labels for Mode) is written unless Quiet, and unless Simulate the entry is
// renamed through a temporary name; a failure ends the run with ErrorText
// filled with OldPath. True only when the entry got its new name.
bool FixNameCase(const std::string& OldPath, const std::string& ModelPath,
                 const std::string& RelativeName, TSyncMode Mode, bool Quiet, bool Simulate,
                 const std::string& ProgressText, const std::string& ErrorText,
                 const TLabelTable& Labels);

// The full path of a name in Directory that no entry had when it was probed:
// Prefix, a seed in at least six upper-case hexadecimal digits, and ".$$$".
// The seed starts at Now in tenths of a second since midnight and is raised
// by one for each name found taken. Empty when Directory cannot be made a
// full path. The program passes the local time of day as Now.
std::string MakeTempName(const std::string& Directory, const std::string& Prefix,
                         const plat::TLocalTime& Now);
