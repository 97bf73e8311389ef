// Run-time services the program's code is written against: the error classes
// of unhandled errors, ASCII-only text folding, message formatting, path
// splitting and the conversion of packed DOS date-times. Nothing here talks
// to the operating system.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace rtl {

// Base of every error the program raises; an error that nobody handles is
// reported with its class name and its message.
class Exception {
public:
  explicit Exception(std::string Message) : Message_(std::move(Message)) {}
  virtual ~Exception() = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  const std::string& Message() const { return Message_; }
  virtual const char* ClassName() const { return "Exception"; }

private:
  std::string Message_;
};

// A date or time that cannot be encoded.
class EConvertError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EConvertError"; }
};

// An index outside a list.
class EListError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EListError"; }
};

// A failed write to standard output.
class EInOutError : public Exception {
public:
  EInOutError(std::string Message, int Code) : Exception(std::move(Message)), ErrorCode(Code) {}
  const char* ClassName() const override { return "EInOutError"; }
  int ErrorCode;
};

// ---- Text -------------------------------------------------------------------

// Folds the ASCII letters a to z onto A to Z; no other byte changes.
constexpr char UpCaseAscii(char C) {
  return (C >= 'a' && C <= 'z') ? static_cast<char>(C - ('a' - 'A')) : C;
}
std::string UpperCaseAscii(std::string_view Text);
// Compares under that folding: the difference of the first differing folded
// bytes (as unsigned values), else the difference of the lengths.
int CompareTextAscii(std::string_view A, std::string_view B);
bool SameTextAscii(std::string_view A, std::string_view B);
// A hash of the text under that folding: texts that SameTextAscii finds
// equal hash alike. Eight bytes are folded at a time.
std::uint64_t FoldedHash(std::string_view Text);
// Spreads every bit of Value over all 64 bits of the result (a bijection):
// values that differ in any bit differ, and they look unrelated.
std::uint64_t MixBits(std::uint64_t Value);

// Fills each "%s" of Format with the next argument and writes "%%" as "%".
std::string Format(std::string_view Format, std::initializer_list<std::string_view> Args);
std::string IntToStr(long long Value);
// Upper-case hexadecimal, at least Digits digits (zeros in front).
std::string IntToHex(unsigned long long Value, int Digits);

// ---- Paths ------------------------------------------------------------------

// Up to and including the last path delimiter; empty when there is none.
std::string ExtractFilePath(std::string_view Path);
// The text after the last path delimiter.
std::string ExtractFileName(std::string_view Path);
// From the last dot to the end, when that dot comes after the last delimiter.
std::string ExtractFileExt(std::string_view Path);

// ---- Dates ------------------------------------------------------------------

// Days since 1899-12-30 (the fraction is the time of day). Raise EConvertError
// "Invalid argument to date encode" / "... time encode" for invalid values.
double EncodeDate(unsigned Year, unsigned Month, unsigned Day);
double EncodeTime(unsigned Hour, unsigned Minute, unsigned Second, unsigned Milliseconds);
// A packed DOS date-time as a calendar instant; the date is checked first.
double FileDateToDateTime(std::uint32_t FileDate);

} // namespace rtl
