/*
 * Frees a GL source texture's pending upload fence through its core when destroyed.
 */
#include "engine/render/GlSourceTexture.h"

namespace lumaquill::render_detail {

GlSourceTexture::~GlSourceTexture() {
    if (ready != nullptr) core->deleteSync(ready);
}

}  // namespace lumaquill::render_detail
