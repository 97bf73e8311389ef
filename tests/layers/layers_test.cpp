// The shape of the code: every file includes headers of its own layer and of
// the layers below it only, the program's code reaches the operating system
// through the platform layer alone, and the platform's common code is the
// same for every backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each folder of src/ may include besides itself. The arrows are those
// that DEVELOPERS.md draws.
const std::map<std::string, std::set<std::string>> Allowed = {
    {"app", {"sync", "tree", "cmdline", "version", "console", "base", "platform"}},
    {"sync", {"tree", "console", "base", "platform"}},
    {"tree", {"console", "base", "platform"}},
    {"cmdline", {"console", "base", "platform"}},
    {"version", {"platform"}},
    {"console", {"platform"}},
    {"base", {"platform"}},
    {"platform", {}},
    {"platform/posix", {"platform"}},
    {"platform/win32", {"platform"}},
};

// Tests may use the shared test fixtures and the build tools' libraries too.
const std::set<std::string> TestExtras = {"support", "tools"};

// The headers of the C++ standard library: the only system headers that
// code outside a backend may include.
const std::set<std::string> StandardHeaders = [] {
  std::set<std::string> Names;
  std::istringstream Words(
      "algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv "
      "chrono cinttypes climits cmath compare concepts condition_variable cstddef "
      "cstdint cstdio cstdlib cstring ctime deque exception filesystem functional "
      "initializer_list iomanip ios iosfwd iostream istream iterator limits list map "
      "memory mutex new numeric optional ostream queue random ranges ratio set "
      "shared_mutex span sstream stack stdexcept string string_view system_error "
      "thread tuple type_traits typeinfo unordered_map unordered_set utility variant "
      "vector version ");
  for (std::string Name; Words >> Name;) {
    Names.insert(Name);
  }
  return Names;
}();

struct TInclude {
  bool System = false;
  std::string Name;
  int Line = 0;
};

std::vector<TInclude> IncludesOf(const fs::path& File) {
  static const std::regex Directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<TInclude> Found;
  std::ifstream In(File);
  std::string Text;
  for (int Line = 1; std::getline(In, Text); ++Line) {
    std::smatch Match;
    if (std::regex_search(Text, Match, Directive)) {
      Found.push_back({Match[1] == "<", Match[2], Line});
    }
  }
  return Found;
}

// The layer of a header named in a quoted include ("platform/posix/x.h" is
// in platform/posix, "tree/x.h" in tree); empty for one outside src/.
std::string LayerOfHeader(const std::string& Name) {
  const std::size_t First = Name.find('/');
  if (First == std::string::npos) {
    return {};
  }
  std::string Top = Name.substr(0, First);
  if (Top == "platform") {
    const std::size_t Second = Name.find('/', First + 1);
    if (Second != std::string::npos) {
      return Name.substr(0, Second);
    }
  }
  return Top;
}

// The layer of a folder of src/: its own path, but that the POSIX backend's
// folders are all the one layer platform/posix.
std::string LayerOfFolder(const std::string& Folder) {
  static const std::string Posix = "platform/posix";
  if (Folder.rfind(Posix + "/", 0) == 0) {
    return Posix;
  }
  return Folder;
}

bool IsTest(const fs::path& File) {
  const std::string Stem = File.stem().string();
  return Stem.size() > 5 && Stem.compare(Stem.size() - 5, 5, "_test") == 0;
}

bool IsBackend(const std::string& Layer) {
  return Layer.rfind("platform/", 0) == 0;
}

// Every violation in the tree below Src, one line each.
std::vector<std::string> Violations(const fs::path& Src) {
  std::vector<std::string> Found;
  for (const auto& Entry : fs::recursive_directory_iterator(Src)) {
    const fs::path& File = Entry.path();
    const std::string Ext = File.extension().string();
    if (!Entry.is_regular_file() || (Ext != ".h" && Ext != ".cpp")) {
      continue;
    }
    const std::string Layer = LayerOfFolder(fs::relative(File.parent_path(), Src).generic_string());
    const std::string Where = fs::relative(File, Src).generic_string();
    const auto Rule = Allowed.find(Layer);
    if (Rule == Allowed.end()) {
      Found.push_back(Where + ": a folder the layering does not know");
      continue;
    }
    for (const TInclude& Include : IncludesOf(File)) {
      const std::string At = Where + ":" + std::to_string(Include.Line) + ": ";
      if (Include.System) {
        const bool Test = IsTest(File) && Include.Name.rfind("gtest/", 0) == 0;
        if (!IsBackend(Layer) && !Test && StandardHeaders.count(Include.Name) == 0) {
          Found.push_back(At + "system header <" + Include.Name + "> outside a backend");
        }
        continue;
      }
      const std::string Target = LayerOfHeader(Include.Name);
      if (Target == Layer || Rule->second.count(Target) != 0 ||
          (IsTest(File) && TestExtras.count(Target) != 0)) {
        continue;
      }
      Found.push_back(At + Layer + " includes \"" + Include.Name + "\"");
    }
  }
  std::sort(Found.begin(), Found.end());
  return Found;
}

TEST(Layers, EveryIncludePointsDownTheLayers) {
  const std::vector<std::string> Found = Violations(fs::path(MORVEL_SOURCE_DIR) / "src");
  std::string Report;
  for (const auto& Line : Found) {
    Report += Line + "\n";
  }
  EXPECT_TRUE(Found.empty()) << Report;
}

// The check itself: a tree that breaks each rule once is caught each time.
TEST(Layers, TheCheckCatchesEachKindOfBreach) {
  const fs::path Root =
      fs::temp_directory_path() /
      ("morvel-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(Root);
  const auto Write = [&](const std::string& Relative, const std::string& Text) {
    fs::create_directories((Root / Relative).parent_path());
    std::ofstream(Root / Relative) << Text;
  };
  Write("tree/scanner.cpp", "#include \"tree/scanner.h\"\n#include \"sync/sync.h\"\n");
  Write("sync/reconcile.cpp", "#include <unistd.h>\n#include <string>\n");
  Write("platform/rtl.cpp", "#include \"platform/posix/names.h\"\n");
  Write("platform/posix/names.cpp", "#include <dirent.h>\n#include \"platform/platform.h\"\n");
  Write("platform/posix/lookup/names.cpp",
        "#include \"platform/posix/base/fd.h\"\n#include \"platform/win32/win32.h\"\n");
  Write("tree/scanner_test.cpp", "#include \"support/fixture.h\"\n#include <gtest/gtest.h>\n");
  Write("extra/thing.h", "\n");
  const std::vector<std::string> Found = Violations(Root);
  fs::remove_all(Root);
  // A file in a folder of the POSIX backend counts as that backend's.
  const std::string Crossing =
      "platform/posix/lookup/names.cpp:2: platform/posix includes \"platform/win32/win32.h\"";
  EXPECT_EQ(Found, (std::vector<std::string>{
                       "extra/thing.h: a folder the layering does not know",
                       Crossing,
                       "platform/rtl.cpp:1: platform includes \"platform/posix/names.h\"",
                       "sync/reconcile.cpp:1: system header <unistd.h> outside a backend",
                       "tree/scanner.cpp:2: tree includes \"sync/sync.h\"",
                   }));
}

} // namespace
