#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "engine/camera/SpringZoomSegment.h"
#include "engine/demo/GuiApplication.h"

namespace lumaquill::test {

// Each test gets its own empty preference folder (QSettings' user scope points into it).
class StudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        ASSERT_TRUE(configDir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir_.path());
    }

    QSettings store(const QString& application = QStringLiteral("Lumaquill")) const {
        return QSettings(QStringLiteral("Lumaquill"), application);
    }

    QString configPath() const { return configDir_.path(); }

private:
    QTemporaryDir configDir_;
};

// A zoom block with no label: `zoom` onto (x, y) from start to end (seconds).
inline SpringZoomSegment zoomBlock(Uuid id, double start, double end, double zoom, double x = 0.5,
                                   double y = 0.5) {
    SpringZoomSegment block;
    block.id = id;
    block.startTime = start;
    block.endTime = end;
    block.targetZoom = zoom;
    block.targetX = x;
    block.targetY = y;
    return block;
}

}  // namespace lumaquill::test
