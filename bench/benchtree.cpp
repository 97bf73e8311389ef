/*
 * Builds file trees on disk that stay for later benchmark runs. MakeTree and MakeFlatTree choose
 * the directories and hand them to MakeFiles, which writes the files and then a marker beside the
 * root; a later call that finds the marker returns at once. A fixed seed makes sizes and contents
 * repeatable.
 */
#include "benchtree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

namespace {

// Makes Files files at Root, PerDir to a directory, in the directories Dirs
// (relative to Root, each ending in '/', "" for Root itself) in turn, unless
// the tree is there already from an earlier run.
void MakeFiles(const std::string& Root, const std::vector<std::string>& Dirs, long Files,
               long PerDir) {
  const std::string Done = Root + ".complete";
  if (fs::exists(Done)) {
    return;
  }
  // Without the marker, whatever lies at Root may be half built, so it goes.
  fs::remove_all(Root);
  std::mt19937 Random(1);
  std::string Pool(8192, '\0');
  for (char& C : Pool) {
    C = static_cast<char>(Random());
  }
  long Made = 0;
  for (const auto& Dir : Dirs) {
    std::string DirPath = Root;
    DirPath += "/";
    DirPath += Dir;
    fs::create_directories(DirPath);
    for (long F = 0; F < PerDir && Made < Files; ++F, ++Made) {
      std::string Path = DirPath;
      Path += "f";
      Path += std::to_string(Made);
      Path += ".dat";
      std::ofstream Out(Path, std::ios::binary);
      const std::size_t Size = static_cast<std::size_t>(Random() % 4096);
      // Offset and size are each at most 4095, so the slice ends within the pool's 8192 bytes.
      Out << Path << Pool.substr(Random() % 4096, Size);
      Out.close();
      // Set after the close, as a later flush would change the time again.
      fs::last_write_time(Path, fs::file_time_type::clock::now() -
                                    std::chrono::hours(24 * 365 * 3) +
                                    std::chrono::seconds(2 * Made));
    }
  }
  std::ofstream(Done) << Files;
}

} // namespace

long MakeTree(const std::string& Root, long Files) {
  std::vector<std::string> Dirs{""};
  const long DirCount = (Files + 19) / 20;
  for (std::size_t I = 0; static_cast<long>(Dirs.size()) < DirCount; ++I) {
    for (int K = 0; K < 10 && static_cast<long>(Dirs.size()) < DirCount; ++K) {
      Dirs.push_back(Dirs[I] + "d" + std::to_string(K) + "/");
    }
  }
  MakeFiles(Root, Dirs, Files, 20);
  // Root itself is not counted: 41 files give 2 + 41 = 43.
  return static_cast<long>(Dirs.size()) - 1 + Files;
}

long MakeFlatTree(const std::string& Root, long Files) {
  MakeFiles(Root, {""}, Files, Files);
  return Files;
}

std::string WorkDir(const std::string& Name) {
  const char* Base = std::getenv("MORVEL_BENCH_DIR");
  std::string Dir = Base != nullptr ? Base : "/var/tmp";
  Dir += "/morvel-bench/";
  Dir += Name;
  fs::create_directories(Dir);
  return Dir;
}

void RemoveTree(const std::string& Root) {
  fs::remove_all(Root);
}

} // namespace bench
