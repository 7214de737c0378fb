#pragma once

#include <QString>
#include <exception>

namespace lumaquill {

// An error's text as the studio shows it (every error's what() is its user-visible description).
inline QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace lumaquill
