#pragma once

#include <string>

namespace lumaquill {

// `value` in fixed notation with `decimals` digits after a full stop, as printf's "%.Nf" writes it
// in the C locale, whatever the process locale says (a desktop locale may use a decimal comma):
// fixedDecimalText(12.34, 1) == "12.3", "nan" and "inf" for those values. Never fails; any thread.
std::string fixedDecimalText(double value, int decimals);

}  // namespace lumaquill
