// The roots of the trees (platform.h: "The trees"), kept by the same rules
// for both backends: the first directory listed that lies in no tree yet is
// the root of a new tree; a path lies in the tree of the nearest root at or
// above it; a directory that the process removes or renames takes every root
// at or below it out. Each backend keeps its roots by the paths of its own
// form (TPathForm), together with what it holds for each root (THeld: an
// open descriptor on POSIX, an open handle on Win32), and makes its own
// checks on the way from a root to an entry.
//
// The paths are compared as texts, so a backend gives each in the one form
// it keeps them in: on Win32 the full path, on POSIX the host form of the
// program's path (which the program gives expanded: ExpandPath), without a
// trailing separator (the root of a file system keeps its own: "/", "C:\").
// The registry is used on the program's thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// How the paths of a backend's roots are written.
struct TPathForm {
  char Separator = '/';
  // Whether two spellings that differ only in ASCII letter case name the
  // same directory.
  bool FoldsCase = false;
};

// Whether Path is Root or lies below it.
bool AtOrBelow(std::string_view Path, std::string_view Root, TPathForm Form);
// The place among Roots of the nearest root at or above Path (the longest
// one that holds it); Roots.size() when it lies in no tree.
std::size_t NearestRoot(std::span<const std::string> Roots, std::string_view Path, TPathForm Form);
// The part of Path below Root, which holds it: "" for Root itself, else the
// names after Root and its separator.
std::string_view BelowRoot(std::string_view Root, std::string_view Path, TPathForm Form);

template <class THeld> class TRoots {
public:
  explicit TRoots(TPathForm Written) : Form(Written) {}

  struct TRoot {
    const std::string& Path; // the root's
    THeld& Held;
    std::string_view Below; // the part of the path asked for below it
  };

  // The root whose tree holds Path, if any; valid until the next change to
  // the roots (and Below while Path is).
  std::optional<TRoot> RootOf(std::string_view Path) {
    const std::size_t At = NearestRoot(Paths, Path, Form);
    if (At == Paths.size()) {
      return std::nullopt;
    }
    return TRoot{Paths[At], Held[At], BelowRoot(Paths[At], Path, Form)};
  }

  // The directory Dir was listed: unless a tree holds it, it becomes a root,
  // with what Hold(THeld&) makes ready for it, when Hold returns true.
  template <class THold> void NoteListed(std::string Dir, THold&& Hold) {
    if (NearestRoot(Paths, Dir, Form) != Paths.size()) {
      return;
    }
    THeld What{};
    if (std::forward<THold>(Hold)(What)) {
      Paths.push_back(std::move(Dir));
      Held.push_back(std::move(What));
    }
  }
  void NoteListed(std::string Dir) {
    NoteListed(std::move(Dir), [](THeld&) { return true; });
  }

  // The directory Dir was removed or renamed by the process: every root at
  // or below it leaves its tree. Returns their paths.
  std::vector<std::string> NoteGone(std::string_view Dir) {
    std::vector<std::string> Gone;
    for (std::size_t I = Paths.size(); I-- > 0;) {
      if (AtOrBelow(Paths[I], Dir, Form)) {
        Gone.push_back(std::move(Paths[I]));
        Paths.erase(Paths.begin() + static_cast<std::ptrdiff_t>(I));
        Held.erase(Held.begin() + static_cast<std::ptrdiff_t>(I));
      }
    }
    return Gone;
  }

  // Whether there is any tree.
  bool Empty() const { return Paths.empty(); }

  // Forgets every tree.
  void Clear() {
    Paths.clear();
    Held.clear();
  }

private:
  TPathForm Form;
  std::vector<std::string> Paths; // the roots, in the order they were listed
  std::vector<THeld> Held;        // what is held for each
};

} // namespace plat
