// Standard output and standard error on the process's standard handles: to
// a console as wide text through its own call, redirected as bytes of the
// system's ANSI code page (consoletext.h). An error meant for standard error
// when the process has none (a program started without a console) is shown
// in a message box instead. A console's Ctrl-C, Ctrl-Break and close are
// caught to write out what standard output holds before the process ends as
// they end it.

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/consoletext.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <string>

namespace plat {

namespace {

bool HandleUsable(HANDLE Handle) {
  return Handle != nullptr && Handle != INVALID_HANDLE_VALUE;
}

bool IsConsole(HANDLE Handle) {
  DWORD Mode = 0;
  return HandleUsable(Handle) && GetFileType(Handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(Handle, &Mode);
}

// Writes all of Data to Handle; 0, or the system's error code.
DWORD WriteAll(HANDLE Handle, std::string_view Data) {
  if (!HandleUsable(Handle)) {
    return ERROR_INVALID_HANDLE;
  }
  while (!Data.empty()) {
    const DWORD Chunk = Data.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(Data.size());
    DWORD Written = 0;
    if (!WriteFile(Handle, Data.data(), Chunk, &Written, nullptr)) {
      return GetLastError();
    }
    if (Written == 0) {
      return ERROR_WRITE_FAULT;
    }
    Data.remove_prefix(Written);
  }
  return 0;
}

// Writes all of Text to the console Handle; 0, or the system's error code.
DWORD WriteAllToConsole(HANDLE Handle, std::wstring_view Text) {
  while (!Text.empty()) {
    // The console takes a few thousand characters at a time.
    const DWORD Chunk = Text.size() > 0x2000 ? 0x2000 : static_cast<DWORD>(Text.size());
    DWORD Written = 0;
    if (!WriteConsoleW(Handle, Text.data(), Chunk, &Written, nullptr)) {
      return GetLastError();
    }
    if (Written == 0) {
      return ERROR_WRITE_FAULT;
    }
    Text.remove_prefix(Written);
  }
  return 0;
}

// Data written to Handle as its kind takes it, after what State has seen.
DWORD WriteText(HANDLE Handle, bool Console, win32::TConsoleText& State, std::string_view Data,
                bool Last) {
  if (Console) {
    return WriteAllToConsole(Handle, win32::ConsoleChars(State, Data, Last));
  }
  return WriteAll(Handle, win32::RedirectedBytes(State, Data, Last));
}

struct TStdout {
  int Console = -1; // not yet known
  win32::TConsoleText Text;
};

TStdout& Stdout() {
  static TStdout Instance;
  return Instance;
}

// Whether standard output is a console; decided at the first write.
bool Console(TStdout& Out) {
  if (Out.Console < 0) {
    Out.Console = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) ? 1 : 0;
  }
  return Out.Console == 1;
}

// The system calls it on a thread of its own. The end goes on there, or on
// the program's thread once it is done with standard output: either ends
// the process, so this thread only waits.
BOOL WINAPI OnEnd(DWORD Kind) {
  if (Kind != CTRL_C_EVENT && Kind != CTRL_BREAK_EVENT && Kind != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  backend::WriteOutAtEnd(static_cast<int>(Kind));
  Sleep(INFINITE);
  return TRUE;
}

} // namespace

namespace backend {

bool WriteStdout(std::string_view Data) {
  TStdout& Out = Stdout();
  const DWORD Error =
      WriteText(GetStdHandle(STD_OUTPUT_HANDLE), Console(Out), Out.Text, Data, false);
  if (Error != 0) {
    return Fail(static_cast<int>(Error));
  }
  return true;
}

bool StdoutIsTerminal() {
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

void CloseStdout() {
  HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (HandleUsable(Out)) {
    TStdout& State = Stdout();
    if (!State.Text.Held.empty()) {
      WriteText(Out, Console(State), State.Text, {}, true);
    }
    CloseHandle(Out);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  }
}

// A process started to ignore Ctrl-C is never told of it.
void CatchEnds() {
  SetConsoleCtrlHandler(OnEnd, TRUE);
}

// Only ever for output that is not a console. Should the conversion find no
// memory, the bytes go as they are.
void WriteStdoutAtEnd(std::string_view Data) noexcept {
  HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  try {
    WriteAll(Out, win32::RedirectedBytes(Stdout().Text, Data, true));
  } catch (...) {
    WriteAll(Out, Data);
  }
}

// As the system's own handling ends a process on each of them.
void EndAsTold(int /*Why*/) noexcept {
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace backend

void ErrorWrite(std::string_view Text) {
  HANDLE Err = GetStdHandle(STD_ERROR_HANDLE);
  win32::TConsoleText State;
  if (HandleUsable(Err) && WriteText(Err, IsConsole(Err), State, Text, true) == 0) {
    return;
  }
  std::wstring Message = win32::ConsoleChars(State, Text, true);
  while (!Message.empty() && (Message.back() == L'\n' || Message.back() == L'\r')) {
    Message.pop_back();
  }
  MessageBoxW(nullptr, Message.c_str(), L"MORVEL", MB_OK | MB_ICONERROR);
}

} // namespace plat
