// The two directory arguments: their canonical form, their display form and
// their validation.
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
// Replaces Dir with its canonical form; ends the run when it is no directory.
void CheckDirectory(std::string& Dir);
// Ends the run when both canonical forms name the same path.
void CheckDistinct(const std::string& Dir1, const std::string& Dir2);
