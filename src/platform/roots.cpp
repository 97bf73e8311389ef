// The rules of the trees' roots that are texts: which path lies at or below
// which root, and what of it lies below.

#include "platform/roots.h"

#include "platform/rtl.h"

namespace plat {

namespace {

bool SameText(std::string_view A, std::string_view B, TPathForm Form) {
  return Form.FoldsCase ? rtl::SameTextAscii(A, B) : A == B;
}

} // namespace

bool AtOrBelow(std::string_view Path, std::string_view Root, TPathForm Form) {
  if (Root.empty() || Path.size() < Root.size() ||
      !SameText(Path.substr(0, Root.size()), Root, Form)) {
    return false;
  }
  // A root of a file system ends in its separator.
  return Path.size() == Root.size() || Root.back() == Form.Separator ||
         Path[Root.size()] == Form.Separator;
}

std::size_t NearestRoot(std::span<const std::string> Roots, std::string_view Path, TPathForm Form) {
  std::size_t Found = Roots.size();
  for (std::size_t I = 0; I < Roots.size(); ++I) {
    if (AtOrBelow(Path, Roots[I], Form) &&
        (Found == Roots.size() || Roots[I].size() > Roots[Found].size())) {
      Found = I;
    }
  }
  return Found;
}

std::string_view BelowRoot(std::string_view Root, std::string_view Path, TPathForm Form) {
  if (Path.size() <= Root.size()) {
    return {};
  }
  const std::size_t Skip = Root.back() == Form.Separator ? Root.size() : Root.size() + 1;
  return Path.substr(Skip);
}

} // namespace plat
