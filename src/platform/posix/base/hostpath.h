// Conversion between the program's path form (backslashes) and host paths.
#pragma once

#include <string>
#include <string_view>

namespace plat::posix {

// The host form of a program path: each "\" becomes "/". False (with the
// error code in Error) for a path that names nothing on this host: one that
// begins with two backslashes, or is empty.
bool ToHost(std::string_view Path, std::string& Host, int& Error);
// The program form of a host path (or of any text that may hold one): each
// "/" becomes "\".
std::string FromHost(std::string_view Host);

// The directory part of a host path without its trailing "/" ("/" for an
// entry of the root), and the name after it.
std::string HostParent(std::string_view Host);
std::string_view HostName(std::string_view Host);
// Dir joined with Name by one "/".
std::string HostJoin(std::string_view Dir, std::string_view Name);

} // namespace plat::posix
