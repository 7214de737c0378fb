// The compositor backends are tried in order, the GPU first: a GL backend that fails to start
// leaves the program with the CPU backend, not without a compositor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/render/SpringCompositorFactory.h"

namespace lumaquill {
namespace {

using Order = std::vector<RenderBackend>;
constexpr RenderBackend gpu = RenderBackend::gpu;
constexpr RenderBackend cpu = RenderBackend::cpu;

TEST(SpringCompositorFactoryTest, OrderFollowsTheVariableAndTheMachine) {
    const struct {
        const char* variable;
        bool hardwareGpu;
        Order order;
    } cases[] = {
        {nullptr, true, {gpu, cpu}}, {nullptr, false, {cpu}},   {"", true, {gpu, cpu}},
        {"gpu", false, {gpu, cpu}},  {"gpu", true, {gpu, cpu}}, {"cpu", true, {cpu}},
        {"cpu", false, {cpu}},       {"vulkan", false, {cpu}},  {"GPU", true, {gpu, cpu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable != nullptr ? c.variable : "(unset)") +
                     (c.hardwareGpu ? ", GPU" : ", no GPU"));
        EXPECT_EQ(compositorOrder(c.variable, c.hardwareGpu), c.order);
    }
}

// A real GL backend that cannot start: the driver rejects its shaders.
CompositorCandidate brokenGl(const std::string& fragmentSource, int* calls = nullptr) {
    return {gpu, [fragmentSource, calls] {
                if (calls != nullptr) ++*calls;
                SpringShaderLibrary library = SpringShaderLibrary::defaultLibrary();
                library.fragmentSource = fragmentSource;
                return std::make_shared<GlSpringCompositor>(library);
            }};
}

const std::string kMissingFunction = "void somethingElse() {}\n";
const std::string kNotCompiling = "void springCompositeFragment() { undeclaredThing = 1; }\n";

TEST(SpringCompositorFactoryTest, GlFailingToStartFallsBackToTheCpu) {
    std::vector<CompositorError> skipped;
    const auto compositor =
        startFirstCompositor({brokenGl(kMissingFunction), compositorCandidate(cpu)}, &skipped);
    ASSERT_TRUE(compositor);
    EXPECT_EQ(compositor->backend(), cpu);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].kind(), CompositorError::Case::pipelineFailed);
    // The fallback renders.
    auto texture = compositor->makeTexture(test::solidImage(64, 40, QColor(200, 30, 30)));
    ASSERT_TRUE(texture);
    const auto frame = compositor->renderImage(*texture, 96, 60, {}, {}, 2);
    ASSERT_TRUE(frame);
    EXPECT_LE(test::channelDistance(frame->pixel(48, 30), qRgb(200, 30, 30)), 2);
}

TEST(SpringCompositorFactoryTest, FirstBackendThatStartsIsTheOneUsed) {
    int laterCalls = 0;
    std::vector<CompositorError> skipped;
    const auto compositor =
        startFirstCompositor({compositorCandidate(cpu), brokenGl(kNotCompiling, &laterCalls)}, &skipped);
    EXPECT_EQ(compositor->backend(), cpu);
    EXPECT_EQ(laterCalls, 0);
    EXPECT_TRUE(skipped.empty());
}

TEST(SpringCompositorFactoryTest, NoBackendStartingThrowsTheFirstError) {
    std::vector<CompositorError> skipped;
    try {
        startFirstCompositor({brokenGl(kMissingFunction), brokenGl(kNotCompiling)}, &skipped);
        FAIL() << "a compositor started";
    } catch (const CompositorError& error) {
        EXPECT_EQ(error.description(),
                  "Metal pipeline failed: Missing springCompositeVertex/springCompositeFragment in default "
                  "metallib");
    }
    EXPECT_EQ(skipped.size(), 2u);
    EXPECT_THROW(startFirstCompositor({}), CompositorError);
}

// Sets an environment variable for one scope, then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SpringCompositorFactoryTest, CpuNamedByTheVariableTriesNoGl) {
    ScopedVariable renderer("LUMAQUILL_RENDERER", "cpu");
    std::vector<CompositorError> skipped;
    EXPECT_EQ(makeSpringCompositor(&skipped)->backend(), cpu);
    EXPECT_TRUE(skipped.empty());
}

// Where EGL works (llvmpipe at least, as on every machine the tests run on), asking for the GPU
// gives the GL backend: the suites run once more with LUMAQUILL_RENDERER=gpu rely on it.
TEST(SpringCompositorFactoryTest, GpuNamedByTheVariableStartsGl) {
    ScopedVariable renderer("LUMAQUILL_RENDERER", "gpu");
    std::vector<CompositorError> skipped;
    const auto compositor = makeSpringCompositor(&skipped);
    EXPECT_EQ(compositor->backend(), gpu) << (skipped.empty() ? "" : skipped[0].description());
}

// The program's own choice in a process where EGL has no driver at all (the GL vendor library
// list is empty): asked for the GPU, it starts the CPU backend. Run in a child process, since EGL
// reads its driver list once per process.
TEST(SpringCompositorFactoryTest, GpuNamedByTheVariableFallsBackWhenEglHasNoDriver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedVariable renderer("LUMAQUILL_RENDERER", "gpu");
    ScopedVariable vendors("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");
    EXPECT_EXIT(
        {
            std::vector<CompositorError> skipped;
            const auto compositor = makeSpringCompositor(&skipped);
            auto texture = compositor->makeTexture(test::solidImage(32, 20, Qt::white));
            const bool rendered = texture && compositor->renderImage(*texture, 64, 40, {}, {}, 0);
            if (compositor->backend() != cpu || skipped.size() != 1 ||
                skipped[0].kind() != CompositorError::Case::metalUnavailable || !rendered) {
                std::fprintf(stderr, "chose %s, %zu skipped\n", compositor->deviceDescription().c_str(),
                             skipped.size());
                std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumaquill
