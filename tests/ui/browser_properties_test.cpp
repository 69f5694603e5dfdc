// Archive ▸ Properties says what the archive file is.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <fstream>

#include "browser_fixture.h"
#include "modal.h"
#include "support/archive_builder.h"
#include "support/files.h"

namespace uitest {
namespace {

using vct::testing::ArchiveBuilder;

// Builds an archive with one member whose data is missing and stray bytes at its end, opens it in
// the browser window, triggers the Properties action and compares the dialog's labels with what
// was written. The answerer copies the labels into a map and rejects the dialog, so the checks
// work on the copies and not on live widgets. The last lines look for the same action in the
// Archive menu.
TEST_F(BrowserTest, PropertiesSayWhatTheArchiveIs) {
    const auto archive = dir / "PROPS.VCT";
    ArchiveBuilder(1)
        .headerBytes("\xAB\xCD\xEF\x01")
        .member("BG01", "BMP", std::string(1000, 'b'))
        .member("SE1", "WAV", "0123456789")
        .member("LOST", "DAT", "", 90000, 5)
        .write(archive);
    // Bytes after the last member's, which belong to none.
    std::ofstream(archive, std::ios::app | std::ios::binary) << "garbage";
    // The temporary stream above is destroyed at the end of its statement, which flushes and
    // closes it, so this size already counts the 7 appended bytes.
    const auto size = std::int64_t(std::filesystem::file_size(archive));
    open(archive);
    ASSERT_EQ(names().size(), 3) << browser.windowTitle().toStdString();
    std::map<QString, QString> shown;
    QString title;
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        if (w->objectName() == "PropertiesDialog") {
            title = w->windowTitle();
            for (const QLabel* label : w->findChildren<QLabel*>())
                if (label->objectName().startsWith("Property"))
                    shown[label->objectName()] = label->text();
        }
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(action("ActionProperties")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
    action("ActionProperties")->trigger();
    // Waiting for the map to fill makes the checks hold whether trigger() returns before or after
    // the dialog is answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, PatienceMs));
    EXPECT_EQ(title, "Properties of PROPS.VCT");
    EXPECT_EQ(shown["PropertyPath"], QString::fromStdString(archive.string()));
    EXPECT_EQ(shown["PropertyKind"], "kind 1, a header of 8 bytes");
    EXPECT_EQ(shown["PropertyHeader"], "01 42 00 00 AB CD EF 01");
    EXPECT_EQ(shown["PropertyMembers"], "3");
    // The total adds up declared sizes: 1,000 + 10 + 5, where the 5 are LOST's although the file
    // holds none of them.
    EXPECT_EQ(shown["PropertyTotal"], "1,015 bytes");
    EXPECT_EQ(shown["PropertyLargest"], "BG01.BMP, 1,000 bytes");
    EXPECT_EQ(shown["PropertyUncovered"],
              "7 bytes of the file's " + QLocale().toString(qlonglong(size)) + " bytes");
    EXPECT_FALSE(shown["PropertyModified"].isEmpty());
    EXPECT_TRUE(shown["PropertyFindings"].startsWith(
        "1 failure, 0 warnings\nLOST.DAT: its 5 bytes at offset 90,000 lie outside"))
        << shown["PropertyFindings"].toStdString();

    // The Archive menu has it.
    QMenu* menu = browser.findChild<QMenu*>("MenuArchive");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().contains(action("ActionProperties")));
}

}  // namespace
}  // namespace uitest
