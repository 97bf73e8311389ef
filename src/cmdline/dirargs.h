// The two directory arguments: their canonical form and their validation.
#pragma once

#include <string>

// Replaces Dir with its canonical form; ends the run when it is no directory.
void CheckDirectory(std::string& Dir);
// Ends the run when both canonical forms name the same path.
void CheckDistinct(const std::string& Dir1, const std::string& Dir2);
