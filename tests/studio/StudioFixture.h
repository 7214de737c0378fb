#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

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

}  // namespace lumaquill::test
