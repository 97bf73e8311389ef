// Standard output and standard error as bytes on the process's standard
// handles. An error meant for standard error when the process has none (a
// program started without a console) is shown in a message box instead.
// A console's Ctrl-C, Ctrl-Break and close are caught to write out what
// standard output holds before the process ends as they end it.

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <string>

namespace plat {

namespace {

bool HandleUsable(HANDLE Handle) {
  return Handle != nullptr && Handle != INVALID_HANDLE_VALUE;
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
  const DWORD Error = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), Data);
  if (Error != 0) {
    return Fail(static_cast<int>(Error));
  }
  return true;
}

bool StdoutIsTerminal() {
  HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD Mode = 0;
  return HandleUsable(Out) && GetFileType(Out) == FILE_TYPE_CHAR && GetConsoleMode(Out, &Mode);
}

void CloseStdout() {
  HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (HandleUsable(Out)) {
    CloseHandle(Out);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  }
}

// A process started to ignore Ctrl-C is never told of it.
void CatchEnds() {
  SetConsoleCtrlHandler(OnEnd, TRUE);
}

void WriteStdoutAtEnd(std::string_view Data) noexcept {
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), Data);
}

// As the system's own handling ends a process on each of them.
void EndAsTold(int /*Why*/) noexcept {
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace backend

void ErrorWrite(std::string_view Text) {
  HANDLE Err = GetStdHandle(STD_ERROR_HANDLE);
  if (HandleUsable(Err) && WriteAll(Err, Text) == 0) {
    return;
  }
  std::string Message(Text);
  while (!Message.empty() && (Message.back() == '\n' || Message.back() == '\r')) {
    Message.pop_back();
  }
  MessageBoxA(nullptr, Message.c_str(), "MORVEL", MB_OK | MB_ICONERROR);
}

} // namespace plat
