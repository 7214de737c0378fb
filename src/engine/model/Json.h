#pragma once

#include <nlohmann/json_fwd.hpp>

namespace lumaquill {

// Members keep their insertion order, so written JSON follows each record's field order.
using Json = nlohmann::ordered_json;

}  // namespace lumaquill
