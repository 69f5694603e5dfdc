// Comparing the archive shown with another, and making and applying patches, from the browser's
// menus: the rows the comparison marks, its filter, the two previews, and patches that make one
// archive from the other byte for byte.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>

#include "browser/archive_tools.h"
#include "browser/compare_dialog.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using vct::testing::ArchiveBuilder;
using vct::testing::readFile;

// An older release and the newer one: a changed text, a renamed picture, one added, one removed.
void writePair(const fs::path& older, const fs::path& newer) {
    ArchiveBuilder()
        .member("README", "TXT", "old words\n")
        .member("PIC", "PNG", pngBytes(8, 8))
        .member("GONE", "TXT", "removed\n")
        .write(older);
    ArchiveBuilder()
        .member("README", "TXT", "new words, longer\n")
        .member("PICTURE", "PNG", pngBytes(8, 8))
        .member("ADDED", "TXT", "added\n")
        .write(newer);
}

QStringList rowsOf(const QTableWidget* table, bool visibleOnly) {
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        if (!visibleOnly || !table->isRowHidden(r))
            rows << table->item(r, 0)->text() + " " + table->item(r, 1)->text();
    return rows;
}

class BrowserCompare : public BrowserTest {};

TEST_F(BrowserCompare, MarksEachMemberAndPreviewsBothSides) {
    writePair(dir / "OLD.VCT", dir / "NEW.VCT");
    open(dir / "NEW.VCT");
    browser::CompareDialog dialog(QString::fromStdString((dir / "OLD.VCT").string()),
                                  QString::fromStdString((dir / "NEW.VCT").string()), &browser);
    dialog.show();
    QSignalSpy compared(&dialog, &browser::CompareDialog::compared);
    ASSERT_TRUE(dialog.ready() || compared.wait(PatienceMs));
    auto* table = dialog.findChild<QTableWidget*>("CompareTable");
    EXPECT_EQ(rowsOf(table, false),
              (QStringList{"changed README.TXT", "renamed PICTURE.PNG (was PIC.PNG)",
                           "added ADDED.TXT", "removed GONE.TXT"}));
    auto* kinds = dialog.findChild<QComboBox*>("CompareKinds");
    kinds->setCurrentIndex(kinds->findText("added"));
    EXPECT_EQ(rowsOf(table, true), (QStringList{"added ADDED.TXT"}));
    kinds->setCurrentIndex(0);
    dialog.findChild<QLineEdit*>("CompareFilter")->setText("*.png");
    EXPECT_EQ(rowsOf(table, true), (QStringList{"renamed PICTURE.PNG (was PIC.PNG)"}));
    dialog.findChild<QLineEdit*>("CompareFilter")->clear();

    // The changed text on both sides; a removed member only on the older one.
    const auto titleOf = [&](const char* pane) {
        auto* p = dialog.findChild<browser::PreviewPane*>(pane);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->loading(); }, PatienceMs));
        return p->findChild<QLabel*>("PreviewTitle")->text();
    };
    table->selectRow(0);
    EXPECT_TRUE(titleOf("ComparePreviewBefore").startsWith("README.TXT, 10 bytes"));
    EXPECT_TRUE(titleOf("ComparePreviewAfter").startsWith("README.TXT, 18 bytes"));
    table->selectRow(1);
    EXPECT_TRUE(titleOf("ComparePreviewBefore").startsWith("PIC.PNG"));
    EXPECT_TRUE(titleOf("ComparePreviewAfter").startsWith("PICTURE.PNG"));
}

TEST_F(BrowserCompare, SaysWhenTheArchivesAreTheSameOrOneCannotBeRead) {
    writePair(dir / "OLD.VCT", dir / "NEW.VCT");
    open(dir / "NEW.VCT");
    for (const auto& [other, said] :
         {std::pair{dir / "NEW.VCT", QString("The two archives are the same, byte for byte.")},
          std::pair{dir / "NONE.VCT", QString("They cannot be compared: ")}}) {
        browser::CompareDialog dialog(QString::fromStdString(other.string()),
                                      QString::fromStdString((dir / "NEW.VCT").string()));
        QSignalSpy compared(&dialog, &browser::CompareDialog::compared);
        ASSERT_TRUE(dialog.ready() || compared.wait(PatienceMs));
        EXPECT_TRUE(dialog.findChild<QLabel*>("CompareSummary")->text().startsWith(said));
    }
}

// Make Patch with the newer release shown, then Apply Patch with the older one shown: the
// patched archive is the newer one byte for byte, and can be opened from the box.
TEST_F(BrowserCompare, APatchMadeAndAppliedGivesTheOtherArchive) {
    writePair(dir / "OLD.VCT", dir / "NEW.VCT");
    const QString patch = QString::fromStdString((dir / "FIX.QMP").string());
    const QString patched = QString::fromStdString((dir / "PATCHED.VCT").string());
    open(dir / "NEW.VCT");
    auto* tools = browser.findChild<browser::ArchiveTools*>();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(action("ActionMakePatch")->isEnabled());
    QStringList boxes;
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxes << box->objectName();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Open It") return b->click();
            return box->buttons().front()->click();
        }
        static_cast<QDialog*>(w)->reject();
    });
    QSignalSpy finished(tools, &browser::ArchiveTools::finished);
    tools->makePatch(QString::fromStdString((dir / "OLD.VCT").string()), patch);
    ASSERT_TRUE(finished.wait(PatienceMs));
    EXPECT_TRUE(finished.takeFirst().at(0).toBool());
    open(dir / "OLD.VCT");
    tools->applyPatch(patch, patched);
    ASSERT_TRUE(finished.wait(PatienceMs));
    EXPECT_TRUE(finished.takeFirst().at(0).toBool());
    EXPECT_EQ(readFile(dir / "PATCHED.VCT"), readFile(dir / "NEW.VCT"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2; }, PatienceMs));
    EXPECT_EQ(boxes, (QStringList{"PatchMadeBox", "PatchAppliedBox"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return browser.session() && browser.session()->path() == patched; }, PatienceMs));

    // A patch for another archive is refused with the member it needs, and writes nothing.
    tools->applyPatch(patch, QString::fromStdString((dir / "AGAIN.VCT").string()));
    ASSERT_TRUE(finished.wait(PatienceMs));
    const QList<QVariant> refused = finished.takeFirst();
    EXPECT_FALSE(refused.at(0).toBool());
    EXPECT_FALSE(refused.at(1).toString().isEmpty());
    EXPECT_FALSE(fs::exists(dir / "AGAIN.VCT"));
}

}  // namespace
}  // namespace uitest
