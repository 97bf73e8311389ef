// The names under which the action messages show the two trees, one per mode.
#pragma once

#include "base/settings.h"

#include <array>
#include <cstddef>
#include <string_view>

// A name for each mode, indexed by TSyncMode.
using TLabelTable = std::array<std::string_view, 3>;

// "Master directory" / "Directory 1" and "Slave directory" / "Directory 2".
extern const TLabelTable Dir1Labels;
extern const TLabelTable Dir2Labels;

// The entry of Labels for Mode.
inline std::string_view LabelFor(const TLabelTable& Labels, TSyncMode Mode) {
  return Labels[static_cast<std::size_t>(Mode)];
}
