// The raw command line, as any bytes, through the tokenizer, the option
// interpretation and the checks of the two directory arguments, as the run
// sequence calls them. The help text and every fatal error end the process
// through the console's Halt; here they come back as an exception.
#include "base/settings.h"
#include "cmdline/par.h"
#include "cmdline/settingsline.h"
#include "platform/platform.h"
#include "platform/rtl.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// What ended the process in the program.
struct THalted {
  int Code;
};

} // namespace

// The linker sends the console's calls of plat::EndProcess and
// plat::ConsoleClose here (CMakeLists.txt): the exit throws, standard output
// stays open for the next input.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the linker's --wrap gives
extern "C" [[noreturn]] void __wrap__ZN4plat10EndProcessEi(int Code) {
  throw THalted{Code};
}
// NOLINTNEXTLINE(bugprone-reserved-identifier): as above
extern "C" void __wrap__ZN4plat12ConsoleCloseEv() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  plat::ResetState();
  const std::string Line(reinterpret_cast<const char*>(Data), Size);
  // As start-up builds it over the process's own command line.
  ParamObj = std::make_unique<TPar>(Line, CharSetOf("/"), CharSetOf("+,;="), CharSetOf("\t\n\r "),
                                    CharSetOf("\""));
  for (int I = -1; I <= ParamObj->ParamCount() + 1; ++I) {
    (void)ParamObj->ParamText(I);
    (void)ParamObj->IsSwitch(I);
    (void)ParamObj->FindSwitch(ParamObj->ParamText(I), I);
  }
  TSyncSettings Settings;
  try {
    TakeSettings(Settings);
  } catch (const THalted&) {
  } catch (const rtl::Exception&) {
    // A failed write to standard output.
  }
  ParamObj.reset();
  return 0;
}
