/*
 * Folds and compares text, fills in messages, splits paths and computes dates as day numbers.
 * UpCaseAscii folds one byte and FoldWord folds eight by the same rule, so SameTextAscii and
 * FoldedHash agree on which texts match. The path functions share NameStart, so directory and name
 * join back into the whole path. FileDateToDateTime only unpacks bits and leaves the range checks
 * to EncodeDate and EncodeTime, which throw.
 */
#include "platform/rtl.h"

#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace rtl {

std::string UpperCaseAscii(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result) {
    C = UpCaseAscii(C);
  }
  return Result;
}

int CompareTextAscii(std::string_view A, std::string_view B) {
  const std::size_t Common = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < Common; ++I) {
    // Where char is signed, 0xE4 would be negative and sort before "a"; the cast keeps it above.
    const auto CA = static_cast<unsigned char>(UpCaseAscii(A[I]));
    const auto CB = static_cast<unsigned char>(UpCaseAscii(B[I]));
    if (CA != CB) {
      return static_cast<int>(CA) - static_cast<int>(CB);
    }
  }
  // The difference of the lengths, held within the range of the result.
  const long long Difference = static_cast<long long>(A.size()) - static_cast<long long>(B.size());
  return static_cast<int>(std::clamp<long long>(Difference, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

namespace {

// Multiplying a small number by this copies it into each of the eight bytes.
constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t HighBits = 0x8080808080808080ULL;

// Upper-cases the ASCII letters among eight bytes at once; bytes with the
// high bit set and all other bytes stay as they are.
constexpr std::uint64_t FoldWord(std::uint64_t Word) {
  // With the high bits cleared no sum below can carry into the next byte: the largest is 0x7F +
  // 0x1F = 0x9E.
  const std::uint64_t Low7 = Word & ~HighBits;
  const std::uint64_t FromA = Low7 + EveryByte * 0x1F;  // high bit set when >= 'a' (0x61)
  const std::uint64_t AboveZ = Low7 + EveryByte * 0x05; // high bit set when > 'z' (0x7A)
  // ~Word drops bytes such as 0xE1, whose low seven bits look like "a" (0x61).
  const std::uint64_t Letters = FromA & ~AboveZ & ~Word & HighBits;
  // The mark 0x80 shifted by two is 0x20, so 0x61 becomes 0x41.
  return Word ^ (Letters >> 2); // clears 0x20 in every lower-case letter
}

// The Count (at most eight) bytes at P as one word, the rest of it zero.
std::uint64_t WordAt(const char* P, std::size_t Count) {
  // Starting from zero gives the unread bytes a fixed value, so equal tails give equal words.
  std::uint64_t Word = 0;
  std::memcpy(&Word, P, Count);
  return Word;
}

std::uint64_t Absorb(std::uint64_t H, std::uint64_t Word) {
  // Folding before mixing is what makes texts that differ only in letter case hash alike.
  H ^= FoldWord(Word) * 0x87C37B91114253D5ULL;
  return std::rotl(H, 27) * 5 + 0x52DCE729;
}

} // namespace

// Each step can be undone: a shift by more than half the width, or a product with an odd number
// modulo 2^64.
std::uint64_t MixBits(std::uint64_t Value) {
  Value ^= Value >> 33;
  Value *= 0xFF51AFD7ED558CCDULL;
  Value ^= Value >> 33;
  Value *= 0xC4CEB9FE1A85EC53ULL;
  Value ^= Value >> 33;
  return Value;
}

std::uint64_t FoldedHash(std::string_view Text) {
  // The length goes in first because "ab" and "ab" with a zero byte after it fill the same last
  // word.
  std::uint64_t H = 0x9E3779B97F4A7C15ULL ^ Text.size();
  const char* P = Text.data();
  std::size_t Left = Text.size();
  for (; Left >= 8; P += 8, Left -= 8) {
    H = Absorb(H, WordAt(P, 8));
  }
  if (Left > 0) {
    H = Absorb(H, WordAt(P, Left));
  }
  return MixBits(H);
}

// Eight bytes at a time, as the hash folds them.
bool SameTextAscii(std::string_view A, std::string_view B) {
  // The loop below reads B at offsets bounded by A's size, so the sizes must match first.
  if (A.size() != B.size()) {
    return false;
  }
  std::size_t At = 0;
  for (; A.size() - At >= 8; At += 8) {
    if (FoldWord(WordAt(A.data() + At, 8)) != FoldWord(WordAt(B.data() + At, 8))) {
      return false;
    }
  }
  const std::size_t Left = A.size() - At;
  return Left == 0 ||
         FoldWord(WordAt(A.data() + At, Left)) == FoldWord(WordAt(B.data() + At, Left));
}

std::string Format(std::string_view Fmt, std::initializer_list<std::string_view> Args) {
  std::string Result;
  Result.reserve(Fmt.size() + 64);
  const auto* Arg = Args.begin();
  for (std::size_t I = 0; I < Fmt.size(); ++I) {
    if (Fmt[I] == '%' && I + 1 < Fmt.size()) {
      if (Fmt[I + 1] == 's') {
        // A placeholder without an argument is still skipped, so it writes nothing.
        if (Arg != Args.end()) {
          Result.append(*Arg);
          ++Arg;
        }
        ++I;
        continue;
      }
      if (Fmt[I + 1] == '%') {
        Result.push_back('%');
        ++I;
        continue;
      }
    }
    Result.push_back(Fmt[I]);
  }
  return Result;
}

std::string IntToStr(long long Value) {
  return std::to_string(Value);
}

std::string IntToHex(unsigned long long Value, int Digits) {
  static constexpr char HexDigits[] = "0123456789ABCDEF";
  std::string Result;
  // The body runs once even for 0, which gives "0".
  do {
    Result.push_back(HexDigits[Value % 16]);
    Value /= 16;
  } while (Value != 0);
  // The signed comparison lets a negative Digits mean no filling.
  while (static_cast<int>(Result.size()) < Digits) {
    Result.push_back('0');
  }
  std::reverse(Result.begin(), Result.end());
  return Result;
}

namespace {

// Position just after the last path delimiter (0 when there is none).
std::size_t NameStart(std::string_view Path) {
  std::size_t Start = 0;
  for (const char Delimiter : plat::PathDelimiters()) {
    const std::size_t Pos = Path.rfind(Delimiter);
    // Each delimiter is searched for on its own, and the one furthest right wins.
    if (Pos != std::string_view::npos && Pos + 1 > Start) {
      Start = Pos + 1;
    }
  }
  return Start;
}

} // namespace

std::string ExtractFilePath(std::string_view Path) {
  return std::string(Path.substr(0, NameStart(Path)));
}

std::string ExtractFileName(std::string_view Path) {
  return std::string(Path.substr(NameStart(Path)));
}

std::string ExtractFileExt(std::string_view Path) {
  const std::size_t Start = NameStart(Path);
  const std::size_t Dot = Path.rfind('.');
  // In "\dir.d\name" the last dot belongs to the directory, so there is no extension.
  if (Dot == std::string_view::npos || Dot < Start) {
    return {};
  }
  return std::string(Path.substr(Dot));
}

namespace {

bool IsLeapYear(unsigned Year) {
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

} // namespace

double EncodeDate(unsigned Year, unsigned Month, unsigned Day) {
  static constexpr unsigned MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                                {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  // Month is checked before it serves as an index into the table.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > MonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1]) {
    throw EConvertError("Invalid argument to date encode");
  }
  long long Days = Day;
  for (unsigned M = 1; M < Month; ++M) {
    Days += MonthDays[IsLeapYear(Year) ? 1 : 0][M - 1];
  }
  const long long Y = static_cast<long long>(Year) - 1;
  // Adds the whole years before this one with their leap days. For 1899-12-30, Y is 1898: 692770 +
  // 474 - 18 + 4, plus day 364 of the year, is 693594, so the result is 0.
  Days += Y * 365 + Y / 4 - Y / 100 + Y / 400;
  // Day 0 is 1899-12-30, which is day 693594 counted from 0001-01-01.
  return static_cast<double>(Days - 693594);
}

double EncodeTime(unsigned Hour, unsigned Minute, unsigned Second, unsigned Milliseconds) {
  if (Hour > 23 || Minute > 59 || Second > 59 || Milliseconds > 999) {
    throw EConvertError("Invalid argument to time encode");
  }
  // 6:00 is 21600000 ms, a quarter of the day's 86400000.
  const double Ms = ((Hour * 60.0 + Minute) * 60.0 + Second) * 1000.0 + Milliseconds;
  return Ms / 86400000.0;
}

double FileDateToDateTime(std::uint32_t FileDate) {
  const std::uint32_t DatePart = FileDate >> 16;
  const std::uint32_t TimePart = FileDate & 0xFFFF;
  // Seven bits of year, four of month, five of day: 0x0021 gives 1980-01-01. A stored month or day
  // of 0 makes EncodeDate throw.
  const double Date = EncodeDate((DatePart >> 9) + 1980, (DatePart >> 5) & 15, DatePart & 31);
  // Seconds are stored halved, so a stored 30 becomes 60 and is refused.
  const double Time = EncodeTime(TimePart >> 11, (TimePart >> 5) & 63, (TimePart & 31) * 2, 0);
  return Date + Time;
}

} // namespace rtl
