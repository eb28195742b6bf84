#pragma once
// The "stability" section of a read's entry in the report: what a read repeated where the chip
// is unstable (--read-repeat) found.
#include <nlohmann/json.hpp>

#include "core/read_stability.h"

namespace kt7 {

nlohmann::ordered_json stabilityJson(const ReadStability& found);

}  // namespace kt7
