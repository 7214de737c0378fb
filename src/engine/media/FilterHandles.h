#pragma once

#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace lumaquill {

// The input and output lists a filter graph's text is parsed against, freed with their names.
struct FilterInOutDeleter {
    void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;

}  // namespace lumaquill
