// Reads string values from the version block of a program file.
#pragma once

#include "platform/rtl.h"

#include <cstdint>
#include <memory>
#include <string>

class EVerResExc : public rtl::Exception {
public:
  explicit EVerResExc(const std::string& Message);
  EVerResExc(const std::string& Message, int Code);
  const char* ClassName() const override { return "EVerResExc"; }
  std::int32_t ErrorCode = 0;
};

class TVerRes {
public:
  // An empty file name means the program's own file.
  explicit TVerRes(const std::string& FileName);
  ~TVerRes();
  TVerRes(const TVerRes&) = delete;
  TVerRes& operator=(const TVerRes&) = delete;

  bool HasVersionData() const { return VersionData != nullptr; }
  void SelectTranslation();
  std::string GetVersionString(const std::string& Key, std::string& Cache);
  std::string GetFileVersion() { return GetVersionString("FileVersion", FileVersionCache); }

  std::uint16_t LangId = 0;
  std::uint16_t CodePage = 0;
  std::string StringTablePath;

private:
  std::unique_ptr<unsigned char[]> VersionData;
  std::string FileVersionCache;
};

// The program-wide reader over the program's own file; built at start-up
// (app/startup.h).
extern std::unique_ptr<TVerRes> VerResObj;
