// MORVEL: keeps two directory trees synchronised.

#include "app/run.h"
#include "app/startup.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

#include <exception>
#include <new>
#include <string>

namespace {

// The class named for an error of the C++ library's own (a system error, a
// length error) that reaches main: the base class of every error.
constexpr const char* ForeignClassName = "Exception";

std::string ErrorReport(const char* ClassName, const std::string& Message) {
  return std::string("Exception ") + ClassName + ": " + Message;
}

// The default handling of an error that nobody handled: a report naming its
// class and carrying its message, then exit code 1.
[[noreturn]] void ReportUnhandled(const char* ClassName, const std::string& Message) {
  const std::string Report = ErrorReport(ClassName, Message);
  // Start on a line of its own when a progress line is open.
  const std::string Text = (LineOpen() ? "\r\n" : "") + Report + "\r\n";
  if (!plat::ConsoleWrite(Text)) {
    plat::ErrorWrite(Report + "\n");
  }
  Halt(1);
}

} // namespace

int main(int argc, char** argv) {
  plat::Startup(argc, argv);
  // Errors while the program-wide objects are built come before console
  // reporting: they go to standard error, and nothing to standard output.
  try {
    StartProgramObjects();
  } catch (const rtl::Exception& E) {
    plat::ErrorWrite(ErrorReport(E.ClassName(), E.Message()) + "\n");
    plat::EndProcess(1);
  } catch (const std::bad_alloc&) {
    plat::ErrorWrite(ErrorReport("EOutOfMemory", "Out of memory") + "\n");
    plat::EndProcess(1);
  } catch (const std::exception& E) {
    plat::ErrorWrite(ErrorReport(ForeignClassName, E.what()) + "\n");
    plat::EndProcess(1);
  }
  try {
    RunSequence();
  } catch (const rtl::EInOutError& E) {
    // Standard output itself has failed: the report can only go elsewhere.
    plat::ErrorWrite(ErrorReport(E.ClassName(), E.Message()) + "\n");
    Halt(1);
  } catch (const rtl::Exception& E) {
    ReportUnhandled(E.ClassName(), E.Message());
  } catch (const std::bad_alloc&) {
    ReportUnhandled("EOutOfMemory", "Out of memory");
  } catch (const std::exception& E) {
    ReportUnhandled(ForeignClassName, E.what());
  }
  Halt(0);
}
