// How a call of either backend fails: it sets the platform's last error
// (platform.h: LastError) and ends with one of these.
#pragma once

namespace plat {

// Sets Code as the last error; false, so that a call that fails can end
// with "return Fail(Code);".
bool Fail(int Code);
// Sets Code as the last error; Code, for a call that returns its error
// code (FindFirst, FindNext).
int FailCode(int Code);

} // namespace plat
