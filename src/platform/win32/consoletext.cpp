#include "platform/win32/consoletext.h"

#include <windows.h>

#include <functional>

namespace plat::win32 {

namespace {

// The code page of the console the frame's bytes are written for.
constexpr UINT FrameCodePage = 437;

bool IsHigh(char C) {
  return static_cast<unsigned char>(C) >= 0x80;
}

using TRunSink = std::function<void(std::string_view Run, bool High)>;

// Hands Sink the runs of State's held bytes and Data in order, ASCII and
// high bytes apart. A high run that reaches the end of Data is held back for
// the next call unless Last.
void Runs(TConsoleText& State, std::string_view Data, bool Last, const TRunSink& Sink) {
  std::string Text = std::move(State.Held);
  State.Held.clear();
  Text.append(Data);
  std::size_t I = 0;
  while (I < Text.size()) {
    const bool High = IsHigh(Text[I]);
    const std::size_t Start = I;
    while (I < Text.size() && IsHigh(Text[I]) == High) {
      ++I;
    }
    if (High && I == Text.size() && !Last) {
      State.Held = Text.substr(Start);
      return;
    }
    Sink(std::string_view(Text).substr(Start, I - Start), High);
  }
}

// Run in UTF-16 as code page Page reads it; false when Page cannot read it
// all (MB_ERR_INVALID_CHARS: only UTF-8 is refused this way).
bool Decode(UINT Page, std::string_view Run, std::wstring& Out) {
  const DWORD Flags = Page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int Size = static_cast<int>(Run.size());
  const int Length = MultiByteToWideChar(Page, Flags, Run.data(), Size, nullptr, 0);
  if (Length <= 0) {
    return false;
  }
  const std::size_t At = Out.size();
  Out.resize(At + static_cast<std::size_t>(Length));
  MultiByteToWideChar(Page, Flags, Run.data(), Size, Out.data() + At, Length);
  return true;
}

// Wide in the ANSI code page Page, with the page's substitute for what it
// cannot hold (no look-alike in its place).
void Encode(UINT Page, std::wstring_view Wide, std::string& Out) {
  const int Size = static_cast<int>(Wide.size());
  const int Length = WideCharToMultiByte(Page, WC_NO_BEST_FIT_CHARS, Wide.data(), Size, nullptr, 0,
                                         nullptr, nullptr);
  if (Length <= 0) {
    return;
  }
  const std::size_t At = Out.size();
  Out.resize(At + static_cast<std::size_t>(Length));
  WideCharToMultiByte(Page, WC_NO_BEST_FIT_CHARS, Wide.data(), Size, Out.data() + At, Length,
                      nullptr, nullptr);
}

} // namespace

std::wstring ConsoleChars(TConsoleText& State, std::string_view Data, bool Last) {
  std::wstring Out;
  Runs(State, Data, Last, [&Out](std::string_view Run, bool High) {
    if (!High) {
      Out.append(Run.begin(), Run.end());
    } else if (!Decode(CP_UTF8, Run, Out)) {
      Decode(FrameCodePage, Run, Out);
    }
  });
  return Out;
}

std::string RedirectedBytes(TConsoleText& State, std::string_view Data, bool Last,
                            unsigned CodePage) {
  const UINT Page = CodePage != 0 ? CodePage : GetACP();
  std::string Out;
  Runs(State, Data, Last, [&Out, Page](std::string_view Run, bool High) {
    std::wstring Wide;
    // A system whose code page is UTF-8 takes a name's text as it is.
    if (!High || Page == CP_UTF8 || !Decode(CP_UTF8, Run, Wide)) {
      Out.append(Run);
    } else {
      Encode(Page, Wide, Out);
    }
  });
  return Out;
}

} // namespace plat::win32
