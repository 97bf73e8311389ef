#include "support/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fx {

namespace fs = std::filesystem;

TTempDir::TTempDir() : Root(MakeTempDir()) {}

TTempDir::~TTempDir() { RemoveTree(Root); }

TRunResult RunMorvel(const std::vector<std::string>& Args, const TRunOptions& Options) {
  return RunProcess(Options.Binary.empty() ? std::string(MORVEL_BINARY) : Options.Binary, Args,
                    Options);
}

std::string Banner() {
  const std::string Rule(70, '\xCD');
  return "\r\n"
         "\xC9" + Rule + "\xBB\r\n"
         "\xBA            MORVEL:  Directory Tree File Synchroniser v1.2            \xBA\r\n"
         "\xC8" + Rule + "\xBC\r\n"
         "\r\n";
}

std::string Lines(const std::vector<std::string>& Text) {
  std::string Result;
  for (const auto& Line : Text) {
    Result += Line;
    Result += "\r\n";
  }
  return Result;
}

std::string Internal(const std::string& HostPath) {
  std::string Result = HostPath;
  for (char& C : Result) {
    if (C == '/') {
      C = '\\';
    }
  }
  return Result;
}

void MakeDirs(const std::string& Path) {
  std::error_code Ec;
  fs::create_directories(Path, Ec);
  ASSERT_FALSE(Ec) << Path << ": " << Ec.message();
}

void WriteFile(const std::string& Path, const std::string& Contents) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(Out) << "cannot write " << Path;
  Out << Contents;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Buffer.str();
}

bool Exists(const std::string& Path) {
  std::error_code Ec;
  return fs::exists(fs::symlink_status(Path, Ec));
}

} // namespace fx
