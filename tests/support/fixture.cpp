#include "support/fixture.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fx {

namespace fs = std::filesystem;

TTempDir::TTempDir() : Root(MakeTempDir()) {}

TTempDir::~TTempDir() {
  RemoveTree(Root);
  // A tree that the platform of this process listed is held by it as a
  // tree's root, which Windows does not let anybody remove: the platform
  // lets go of everything first, as it does at the end of a run.
  if (Exists(Root)) {
    plat::ResetState();
    RemoveTree(Root);
  }
}

TRunResult RunMorvel(const std::vector<std::string>& Args, const TRunOptions& Options) {
  return RunProcess(Options.Binary.empty() ? std::string(MORVEL_BINARY) : Options.Binary, Args,
                    Options);
}

std::future<TRunResult> StartMorvel(const std::vector<std::string>& Args,
                                    const TRunOptions& Options) {
  return std::async(std::launch::async, [Args, Options] { return RunMorvel(Args, Options); });
}

TEnvScope::TEnvScope(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& Settings) {
  for (const auto& [Name, Value] : Settings) {
    Set(Name, Value);
  }
}

TEnvScope::~TEnvScope() {
  // Backwards, so that a variable set twice gets its first value back.
  for (auto It = Saved.rbegin(); It != Saved.rend(); ++It) {
    SetEnv(It->first, It->second);
  }
}

void TEnvScope::Set(const std::string& Name, const std::optional<std::string>& Value) {
  Saved.emplace_back(Name, GetEnv(Name));
  SetEnv(Name, Value);
}

TWorkDirScope::TWorkDirScope(const std::string& Dir) : Saved(HostPathOf(fs::current_path())) {
  fs::current_path(FsPath(Dir));
}

TWorkDirScope::~TWorkDirScope() {
  std::error_code Ec;
  fs::current_path(FsPath(Saved), Ec);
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
  fs::create_directories(FsPath(Path), Ec);
  ASSERT_FALSE(Ec) << Path << ": " << Ec.message();
}

void WriteFile(const std::string& Path, const std::string& Contents) {
  std::ofstream Out(FsPath(Path), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(Out) << "cannot write " << Path;
  Out << Contents;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(FsPath(Path), std::ios::binary);
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Buffer.str();
}

bool Exists(const std::string& Path) {
  std::error_code Ec;
  return fs::exists(fs::symlink_status(FsPath(Path), Ec));
}

bool HoldsCaseTwins() {
  const TTempDir Dir;
  WriteFile(Dir / "a", "");
  WriteFile(Dir / "A", "");
  return EntryNames(Dir.Path()).size() == 2;
}

} // namespace fx
