// One application object per test process, as the program has; offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "common/Application.h"

namespace {

// Every test starts with nothing remembered, however many run in one process.
class ForgetSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { QSettings().clear(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    // The English the texts are written in, with its grouping of digits, whatever the machine's
    // locale; tests of other locales put this one back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // What the windows remember stays with this process, away from the user's own.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetSettings);
    return RUN_ALL_TESTS();
}
