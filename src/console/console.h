// Console output, the help text and the fatal exits that every part of the
// program ends a failed run with.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes text to standard output; a failed write raises EInOutError.
void Write(std::string_view Text);
// Writes text and a line end (CR LF).
void WriteLn(std::string_view Text = {});
// Sends out what standard output holds; a failure raises EInOutError.
void Flush();
// Writes a progress message (no line end) and flushes it.
void WriteProgress(std::string_view Text);
// True when the last text written left its line without a line end.
bool LineOpen();

// Writes the help text and ends the process with exit code 0.
[[noreturn]] void ShowHelp();
// "Error: " and the message, the hint line when asked for; exit code 1.
[[noreturn]] void FatalError(const std::string& Message, bool ShowHint);
// "Error: ", the message and the system's message for the last error; exit code 1.
[[noreturn]] void FatalSysError(const std::string& Message);
// The system's text for an error code, in the form TrimSystemMessage gives.
std::string SystemMessage(int Code);
// A system's message text as the program shows it: empty when it is longer
// than 255 characters, else without its trailing full stops and blanks
// (characters 0 to 32).
std::string TrimSystemMessage(std::string_view Text);

// Shut-down steps run in reverse order of registration when the process ends.
void AddExitProc(std::function<void()> Proc);
// The one way out of the process: the shut-down steps, standard output
// flushed and closed, then the exit code.
[[noreturn]] void Halt(int Code);
