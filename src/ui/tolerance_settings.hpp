#pragma once
// The "Tűréshatárok" group of the settings page: the tolerances as the page's
// boxes show them, and the check of what the user typed before it is saved.
#include <array>
#include <string>

#include "reference/quality_control.hpp"

namespace velmaro {

// The texts of the boxes, in the order of LimitFields(), and the check box.
struct TToleranceTexts {
  std::array<std::string, kLimitFieldCount> Limits;
  bool FloatIsBreach = true;
};

// What the page shows for `limits`.
TToleranceTexts ToleranceTexts(const TQualityLimits& limits);
// The limits the texts stand for. Throws TAppError naming the first box that
// holds no valid value, so that nothing is saved from a half-valid page.
TQualityLimits ParseToleranceTexts(const TToleranceTexts& texts);

}  // namespace velmaro
