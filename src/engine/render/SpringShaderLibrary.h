#pragma once

#include <string>

namespace lumaquill {

// The GLSL ES 3.00 sources of the compositing shaders. The vertex source must define the function
// `springCompositeVertex` and the fragment source `springCompositeFragment`; the compositor adds
// the version line, per-pass defines and a `main` that calls them. The built-in library is kept
// as resource files (shaders/*.glsl) compiled into the binary.
struct SpringShaderLibrary {
    std::string vertexSource;
    std::string fragmentSource;

    // The built-in shaders; empty texts when the resources are missing.
    static SpringShaderLibrary defaultLibrary();
};

}  // namespace lumaquill
