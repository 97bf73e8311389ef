#include "platform/posix/text/terminaltext.h"

#include "platform/controlbytes.h"
#include "platform/posix/text/cp437.h"

namespace plat::posix {

namespace {

bool IsHigh(char C) {
  return static_cast<unsigned char>(C) >= 0x80;
}

void AppendUtf8(std::string& Out, char32_t Char) {
  if (Char < 0x80) {
    Out += static_cast<char>(Char);
  } else if (Char < 0x800) {
    Out += static_cast<char>(0xC0 | (Char >> 6));
    Out += static_cast<char>(0x80 | (Char & 0x3F));
  } else {
    // Code page 437 has nothing beyond the first plane.
    Out += static_cast<char>(0xE0 | (Char >> 12));
    Out += static_cast<char>(0x80 | ((Char >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Char & 0x3F));
  }
}

// A run that is valid UTF-8 goes out as it is, but for the controls of the
// second set (U+0080 to U+009F: 0xC2 and a byte below 0xA0), which a
// terminal would act on.
void AppendUtf8Run(std::string& Out, std::string_view Run) {
  for (std::size_t I = 0; I < Run.size(); ++I) {
    if (Run[I] == '\xC2' && static_cast<unsigned char>(Run[I + 1]) < 0xA0) {
      AppendEscaped(Out, 0xC2);
      AppendEscaped(Out, static_cast<unsigned char>(Run[++I]));
    } else {
      Out += Run[I];
    }
  }
}

void AppendRun(std::string& Out, std::string_view Run) {
  if (IsUtf8(Run)) {
    AppendUtf8Run(Out, Run);
    return;
  }
  for (const char C : Run) {
    AppendUtf8(Out, Cp437Char(static_cast<unsigned char>(C)));
  }
}

} // namespace

bool IsUtf8(std::string_view Run) {
  std::size_t I = 0;
  while (I < Run.size()) {
    const auto Lead = static_cast<unsigned char>(Run[I]);
    std::size_t Length = 0;
    // The range of the second byte, which rules out the overlong forms, the
    // surrogates and what lies beyond U+10FFFF; later bytes are 0x80-0xBF.
    unsigned char Low = 0x80;
    unsigned char High = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
      Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
      Length = 3;
      Low = Lead == 0xE0 ? 0xA0 : 0x80;
      High = Lead == 0xED ? 0x9F : 0xBF;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
      Length = 4;
      Low = Lead == 0xF0 ? 0x90 : 0x80;
      High = Lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (Run.size() - I < Length) {
      return false;
    }
    for (std::size_t K = 1; K < Length; ++K) {
      const auto Byte = static_cast<unsigned char>(Run[I + K]);
      if (Byte < (K == 1 ? Low : 0x80) || Byte > (K == 1 ? High : 0xBF)) {
        return false;
      }
    }
    I += Length;
  }
  return true;
}

std::string TerminalText(TTerminalText& State, std::string_view Data) {
  std::string Out;
  Out.reserve(State.Held.size() + Data.size());
  std::size_t I = 0;
  if (!State.Held.empty()) {
    while (I < Data.size() && IsHigh(Data[I])) {
      ++I;
    }
    if (I == Data.size()) {
      State.Held.append(Data);
      return Out;
    }
    State.Held.append(Data.substr(0, I));
    AppendRun(Out, State.Held);
    State.Held.clear();
  }
  while (I < Data.size()) {
    if (!IsHigh(Data[I])) {
      Out += Data[I++];
      continue;
    }
    const std::size_t Start = I;
    while (I < Data.size() && IsHigh(Data[I])) {
      ++I;
    }
    if (I == Data.size()) {
      State.Held.assign(Data.substr(Start));
      break;
    }
    AppendRun(Out, Data.substr(Start, I - Start));
  }
  return Out;
}

std::string EightBitTerminalText(std::string_view Data) {
  std::string Out;
  Out.reserve(Data.size());
  for (const char C : Data) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte >= 0x80 && Byte < 0xA0) {
      AppendEscaped(Out, Byte);
    } else {
      Out += C;
    }
  }
  return Out;
}

std::string FinishTerminalText(TTerminalText& State) {
  std::string Out;
  AppendRun(Out, State.Held);
  State.Held.clear();
  return Out;
}

} // namespace plat::posix
