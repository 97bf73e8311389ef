// The canonical and the display form of a directory path.
#pragma once

#include <string>

// The absolute path of a directory, ending in a backslash (or a colon); empty
// when the path cannot be made absolute.
std::string NormaliseDir(const std::string& Dir);
// The path without trailing backslashes, but never shorter than its drive part
// plus one character.
std::string StripTrailingBackslash(const std::string& Path);
// C: for a drive-letter path, \\server\share for a UNC path, else empty.
std::string DrivePart(const std::string& Path);
