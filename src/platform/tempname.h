// The temporary names under which a copy is put in place: ".~mv", the
// process number and a counter in lower-case hexadecimal without leading
// zeros, "-" between them, ".tmp". Such a name tells which process made it,
// so that a name left by a process that has ended can be told from one in
// use. Both backends share the form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The Counter-th temporary name of the process Pid.
std::string CopyTempName(std::uint32_t Pid, std::uint32_t Counter);
// Whether Name is exactly such a name; Pid is then its process number.
bool IsCopyTempName(std::string_view Name, std::uint32_t& Pid);

} // namespace plat
