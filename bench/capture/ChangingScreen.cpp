// Fills the X display with content that changes every frame, for the capture benchmark:
//   capture_bench_screen [FPS]
// A window over the whole screen shows, at FPS (default 60) frames per second: a background whose
// colour cycles, a white bar sweeping across, and along the top edge the frame number as 16 blocks
// of 60x60 pixels, black for 0 and white for 1, most significant bit first. Each frame is drawn
// into a pixmap and copied to the window in one request, so a reader of the screen never sees half
// a frame. Prints "ready" once the first frame is shown and runs until it is ended.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kBlocks = 16;
constexpr int kBlockSize = 60;

unsigned long rgb(int r, int g, int b) { return (unsigned long)(r << 16 | g << 8 | b); }

}  // namespace

int main(int argc, char** argv) {
    const int fps = argc > 1 ? std::atoi(argv[1]) : 60;
    Display* display = XOpenDisplay(nullptr);
    if (!display || fps <= 0) return 1;
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    const Window root = RootWindow(display, screen);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window window =
        XCreateWindow(display, root, 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XStoreName(display, window, "Changing Screen");
    XMapRaised(display, window);
    const Pixmap canvas = XCreatePixmap(display, window, unsigned(width), unsigned(height),
                                        unsigned(DefaultDepth(display, screen)));
    const GC gc = XCreateGC(display, canvas, 0, nullptr);

    const auto interval = std::chrono::duration<double>(1.0 / fps);
    auto next = std::chrono::steady_clock::now();
    for (unsigned frame = 0;; ++frame) {
        XSetForeground(display, gc, rgb(int(frame * 3 % 256), int(frame * 5 % 256), int(frame * 7 % 256)));
        XFillRectangle(display, canvas, gc, 0, 0, unsigned(width), unsigned(height));
        XSetForeground(display, gc, rgb(255, 255, 255));
        XFillRectangle(display, canvas, gc, int(frame * 16 % unsigned(width)), kBlockSize * 2, 40,
                       unsigned(height - kBlockSize * 2));
        for (int bit = 0; bit < kBlocks; ++bit) {
            const bool on = (frame >> (kBlocks - 1 - bit)) & 1u;
            XSetForeground(display, gc, on ? rgb(255, 255, 255) : rgb(0, 0, 0));
            XFillRectangle(display, canvas, gc, bit * kBlockSize, 0, kBlockSize, kBlockSize);
        }
        XCopyArea(display, canvas, window, gc, 0, 0, unsigned(width), unsigned(height), 0, 0);
        XSync(display, False);
        if (frame == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
}
