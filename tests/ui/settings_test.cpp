// The settings a version without an organization wrote are carried over to where they live now,
// once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <filesystem>

#include "common/Application.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

TEST(Settings, LiveUnderTheProgramsOwnName) {
    EXPECT_EQ(QCoreApplication::organizationName(), "quillmere");
    EXPECT_EQ(QCoreApplication::applicationName(), "Quillmere");
}

TEST(Settings, OldSettingsAreCarriedOverOnceAndNeverOverWhatIsThere) {
    vct::testing::TempDir config;
    const fs::path old = config / "Unknown Organization" / "Quillmere.conf";
    const fs::path now = config / "quillmere" / "Quillmere.conf";
    // Nothing to carry over: nothing is made.
    EXPECT_FALSE(carryOverOldSettings(text(config.path())));
    EXPECT_FALSE(fs::exists(config / "quillmere"));
    {
        QSettings before(text(old), QSettings::IniFormat);
        before.setValue("browser/recent", QStringList{"/a/B.VCT", "/c/D.VCT"});
        before.setValue("browser/geometry", QByteArray("\x01\x02\x00\x03", 4));
    }
    EXPECT_TRUE(carryOverOldSettings(text(config.path())));
    {
        const QSettings carried(text(now), QSettings::IniFormat);
        EXPECT_EQ(carried.value("browser/recent").toStringList(),
                  (QStringList{"/a/B.VCT", "/c/D.VCT"}));
        EXPECT_EQ(carried.value("browser/geometry").toByteArray(),
                  QByteArray("\x01\x02\x00\x03", 4));
    }
    // The old file stays as it was, for a version that still reads it.
    EXPECT_TRUE(fs::exists(old));
    // Once there are settings of the new name, the old ones never again replace them.
    {
        QSettings after(text(now), QSettings::IniFormat);
        after.setValue("browser/recent", QStringList{"/e/F.VCT"});
    }
    EXPECT_FALSE(carryOverOldSettings(text(config.path())));
    EXPECT_EQ(QSettings(text(now), QSettings::IniFormat).value("browser/recent").toStringList(),
              QStringList{"/e/F.VCT"});
}

}  // namespace
