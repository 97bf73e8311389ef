/*
 * Creates the two program-wide objects, registering each release straight after its object is
 * built, so a throwing second constructor leaves the first covered.
 */
#include "app/startup.h"

#include "cmdline/par.h"
#include "console/console.h"
#include "platform/platform.h"
#include "version/verres.h"

void StartProgramObjects() {
  ParamObj = std::make_unique<TPar>(plat::RawCommandLine(), CharSetOf("/"), CharSetOf("+,;="),
                                    CharSetOf("\t\n\r "), CharSetOf("\""));
  AddExitProc([] { ParamObj.reset(); });
  VerResObj = std::make_unique<TVerRes>(std::string());
  AddExitProc([] { VerResObj.reset(); });
}
