/*
 * Sets up a capture buffer for a fixed width×height rectangle. The constructor tries to build an
 * MIT-SHM image backed by a private System V segment; if the extension, the image or the attach is
 * unavailable, image_ is left null. grab() then either fills the shared image in place or keeps a
 * fresh GetImage answer in plain_. pixels() and stride() read image_ first, else plain_. The
 * destructor has the server detach before the segment is unmapped.
 */
#include "engine/capture/x11/XShmGrabber.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "engine/capture/RecorderError.h"
#include "engine/capture/x11/XDisplay.h"

namespace lumaquill::x11 {

XShmGrabber::XShmGrabber(Display* display, int width, int height)
    : XShmGrabber(display, width, height, DefaultVisual(display, DefaultScreen(display)),
                  DefaultDepth(display, DefaultScreen(display))) {}

XShmGrabber::XShmGrabber(Display* display, int width, int height, Visual* visual, int depth)
    : display_(display), width_(width), height_(height) {
    // A 24-bit depth is accepted here, but the image must still use 32 bits per pixel, which is
    // checked once it exists.
    if (depth != 24 && depth != 32)
        throw CapturePlatformError("Unsupported X screen depth " + std::to_string(depth));
    // Without the extension (a remote display, for instance), image_ stays null and grab() uses
    // plain GetImage requests.
    if (!XShmQueryExtension(display_)) return;
    image_ = XShmCreateImage(display_, visual, unsigned(depth), ZPixmap, nullptr, &segment_, unsigned(width),
                             unsigned(height));
    if (!image_) return;
    if (image_->bits_per_pixel != 32) {
        XDestroyImage(image_);
        image_ = nullptr;
        throw CapturePlatformError("Unsupported X pixel layout");
    }
    // The segment is sized as bytes_per_line × height, so any row padding the image asks for fits.
    segment_.shmid =
        shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
    if (segment_.shmid >= 0) {
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        // Removed now: the segment lives until the last attachment goes, even if we crash.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (segment_.shmaddr != reinterpret_cast<char*>(-1)) {
            segment_.readOnly = False;
            ErrorTrap trap(display_);
            // The trap also catches an X error raised by the attach request, which the return
            // value alone does not show.
            attached_ = XShmAttach(display_, &segment_) && !trap.failed();
        }
    }
    // On any failed step, data is cleared before XDestroyImage so Xlib does not free the shmat
    // memory, and segment_ is reset.
    if (!attached_) {
        if (segment_.shmaddr && segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        segment_ = {};
    }
}

XShmGrabber::~XShmGrabber() {
    if (attached_) {
        XShmDetach(display_, &segment_);
        // XSync makes the server handle the detach before the mapping goes away.
        XSync(display_, False);
        shmdt(segment_.shmaddr);
    }
    if (image_) {
        image_->data = nullptr;
        XDestroyImage(image_);
    }
    if (plain_) XDestroyImage(plain_);
}

bool XShmGrabber::grab(Drawable drawable, int x, int y) {
    ErrorTrap trap(display_);
    if (image_) return XShmGetImage(display_, drawable, image_, x, y, AllPlanes) && !trap.failed();
    XImage* image =
        XGetImage(display_, drawable, x, y, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
    if (!image || trap.failed()) {
        if (image) XDestroyImage(image);
        return false;
    }
    // The fallback answer must also use 32 bits per pixel; a rejected image leaves the previous
    // plain_ untouched.
    if (image->bits_per_pixel != 32) {
        XDestroyImage(image);
        return false;
    }
    if (plain_) XDestroyImage(plain_);
    plain_ = image;
    return true;
}

const std::uint8_t* XShmGrabber::pixels() const {
    const XImage* image = image_ ? image_ : plain_;
    return image ? reinterpret_cast<const std::uint8_t*>(image->data) : nullptr;
}

int XShmGrabber::stride() const {
    const XImage* image = image_ ? image_ : plain_;
    return image ? image->bytes_per_line : 0;
}

}  // namespace lumaquill::x11
