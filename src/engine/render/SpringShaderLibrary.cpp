#include "engine/render/SpringShaderLibrary.h"

#include <QFile>

// The resources live in a static library: register them before the first read.
static void initShaderResources() { Q_INIT_RESOURCE(lumaquill_render_shaders); }

namespace {

std::string readResource(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

}  // namespace

namespace lumaquill {

SpringShaderLibrary SpringShaderLibrary::defaultLibrary() {
    initShaderResources();
    const std::string blocks = readResource(":/lumaquill/shaders/SpringUniforms.glsl");
    std::string vertex = readResource(":/lumaquill/shaders/SpringComposite.vert.glsl");
    std::string fragment = readResource(":/lumaquill/shaders/SpringComposite.frag.glsl");
    // A missing stage stays empty, so the compositor reports the missing function.
    if (!vertex.empty()) vertex = blocks + vertex;
    if (!fragment.empty()) fragment = blocks + fragment;
    return {vertex, fragment};
}

}  // namespace lumaquill
