#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>
#include <cstdint>

namespace lumaquill {

// A key combination that works while another application has the focus (the studio hides while
// it records, and is stopped or paused by these): on X11 the key is grabbed on the root window (XGrabKey,
// with and without Caps Lock and Num Lock), and its presses reach this object through Qt's native event
// filter.
//
// grab() is false where it cannot work: not on X11, a key it cannot map (letters, digits and F1-F12
// with Ctrl, Alt, Shift and Meta are supported), or another client holds the same grab. Main
// thread only; the grab ends with release() or the object.
class GlobalShortcut : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit GlobalShortcut(QKeySequence sequence, QObject* parent = nullptr);
    ~GlobalShortcut() override;

    const QKeySequence& sequence() const { return sequence_; }
    bool grab();
    void release();
    bool isGrabbed() const { return grabbed_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activated();

private:
    QKeySequence sequence_;
    bool grabbed_ = false;
    std::uint8_t keycode_ = 0;
    std::uint16_t modifiers_ = 0;
};

}  // namespace lumaquill
