// Choosing an archive: the folder button's dialog, and dropping a file on the window.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTranslator>
#include <QUrl>
#include <filesystem>

#include "common/Application.h"
#include "form_fixture.h"
#include "modal.h"
#include "support/archive_builder.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using vct::testing::writeFile;

// Drives the two ways of choosing an archive, the folder button's file dialog and a drop on the
// list, and checks the archive field and the output directory field they fill. A dialog test sets
// up a ModalAnswerer before it clicks the button: the callback works the dialog while it is up and
// closes it, and the expectations after the click need it closed. Texts wanted later are copied
// out inside the callback. The drop tests send the events themselves and read the result from the
// same two fields. Typed names and refused drops run as tables of cases.
class Selection : public FormTest {
protected:
    void openDialog() { QTest::mouseClick(child<QPushButton>("BitBtnFileOpen"), Qt::LeftButton); }
};

QLineEdit* fileNameEdit(QWidget* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Puts a name into the dialog's name field and presses Enter. Not typed key by key: the field's
// completer would pop up and take the keys.
void typeName(QWidget* dialog, const QString& name) {
    QLineEdit* edit = fileNameEdit(dialog);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST_F(Selection, CancelLeavesHandEditedFieldsAlone) {
    setFields(QStringLiteral("typed"), QStringLiteral("by hand"));
    ModalAnswerer answerer(&form, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    openDialog();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(input()->text(), QStringLiteral("typed"));
    EXPECT_EQ(outDir()->text(), QStringLiteral("by hand"));
}

TEST_F(Selection, ChosenFileProposesTheDirectoryBesideItAndIsSelectedNextTime) {
    writeFile(dir / "VOICE.PACK.VCT", "");
    QStringList shownAtOpen;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        shownAtOpen.append(fileNameEdit(dialog)->text());
        // The second showing accepts the name already in the field. It goes through QDialog
        // because QFileDialog declares accept() protected; the call is virtual and still reaches
        // QFileDialog's override.
        if (shownAtOpen.size() == 1)
            typeName(dialog, path("VOICE.PACK.VCT"));
        else
            static_cast<QDialog*>(dialog)->accept();
    });
    openDialog();
    EXPECT_EQ(input()->text(), path("VOICE.PACK.VCT"));
    EXPECT_EQ(outDir()->text(), path("VOICE.PACK"));
    // With the archive field changed by hand, the name seen at the second showing has to come from
    // the earlier choice and not from the field. Accepting the same file again must still
    // overwrite the edit.
    setFields(QStringLiteral("edited"), QString());
    openDialog();
    ASSERT_EQ(shownAtOpen.size(), 2);
    EXPECT_EQ(shownAtOpen[1], QStringLiteral("VOICE.PACK.VCT"));
    EXPECT_EQ(input()->text(), path("VOICE.PACK.VCT"));
}

struct TypedCase {
    const char* name;
    std::vector<const char*> files;  // in the dialog's directory; "sub" is there too
    const char* typed;
    const char* taken;  // EditInput, relative to the directory
};
void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedNames : public Selection, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNames, AreTakenAsFullPathsWithTheDefaultExtension) {
    const TypedCase& c = GetParam();
    // The system resolves sub/../new only if sub exists; the expected path shows that the detour
    // is collapsed.
    fs::create_directory(dir / "sub");
    for (const char* f : c.files) writeFile(dir / f, "");
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        dialog->setDirectory(QString::fromStdString(dir.path().string()));
        typeName(dialog, QString::fromUtf8(c.typed));
    });
    openDialog();
    const QString taken = path(c.taken);
    EXPECT_EQ(input()->text(), taken);
    EXPECT_EQ(outDir()->text(), taken.left(taken.lastIndexOf(QLatin1Char('.'))));
}

// A name without an extension is tried with .VCT as it stands, then against files that differ in
// letter case. lower finds lower.vct, and both finds both.VCT although both.vct is there too. twin
// has two variants and no exact match, so neither wins and the result is twin.VCT, a file that
// does not exist. These rows need a file system that tells letter case apart.
INSTANTIATE_TEST_SUITE_P(
    Selection, TypedNames,
    ::testing::Values(TypedCase{"missingGetsTheExtension", {}, "sub/../new", "new.VCT"},
                      TypedCase{"theOneCaseVariantThatExists", {"lower.vct"}, "lower", "lower.vct"},
                      TypedCase{"variantOfTheWholeName", {"Lower.Vct"}, "LOWER", "Lower.Vct"},
                      TypedCase{"exactNameWins", {"both.VCT", "both.vct"}, "both", "both.VCT"},
                      TypedCase{
                          "twoVariantsNoneTaken", {"twin.vct", "TWIN.vct"}, "twin", "twin.VCT"},
                      TypedCase{"typedExtensionIsKept", {"keep.vct"}, "keep.dat", "keep.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

// Centred across the screen, its top a third of the way down the free height, on every showing.
TEST_F(Selection, EveryShowingIsPlacedByTheSizeItShowsWith) {
    QList<QRect> shown;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        shown.append(w->frameGeometry());
        static_cast<QDialog*>(w)->reject();
    });
    // Repeated because a dialog may show at another size the second time, and the place must
    // follow the size of that showing.
    for (int i = 0; i < 3; ++i) openDialog();
    ASSERT_EQ(shown.size(), 3);
    const QRect free = form.screen()->availableGeometry();
    for (const QRect& g : shown) {
        // On a free area 1920 wide that starts at 0, a dialog 800 wide belongs at 560. The
        // tolerance of 1 takes up the rounding of the halving.
        EXPECT_NEAR(g.left(), free.left() + (free.width() - g.width()) / 2, 1) << g.width();
        EXPECT_NEAR(g.top(), free.top() + (free.height() - g.height()) / 3, 1) << g.height();
    }
}

// A completion list that outlives its dialog covers the main window and takes the next click.
TEST_F(Selection, NoCompletionListStaysAfterTheDialog) {
    for (const char* name : {"BGDATA.VCT", "lower.vct"}) writeFile(dir / name, "");
    bool popped = false;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        QLineEdit* edit = fileNameEdit(w);
        // Typed key by key here, unlike in typeName, because the completer pops up for typed keys
        // and not for setText().
        QTest::keyClicks(edit, path("BG"));
        auto* completer = edit->completer();
        // The popup needs the directory's listing, which QFileSystemModel gathers on another
        // thread, so it may come some time after the last key.
        popped = QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, PatienceMs);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        if (w->isVisible()) QTest::keyClick(edit, Qt::Key_Return);
    });
    openDialog();
    EXPECT_TRUE(popped);
    EXPECT_EQ(input()->text(), path("BG.VCT"));
    QTest::qWait(300);  // a late directory listing must not bring it back either
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowType() == Qt::Popup)
            << w->metaObject()->className();
}

// Qt's own labels follow the desktop's language; the filter and our texts stay as they are.
TEST_F(Selection, TheDialogSpeaksTheDesktopsLanguage) {
    // The pointer owns the translator. Destroying a QTranslator takes it out of the application,
    // which keeps Japanese from reaching later tests.
    std::unique_ptr<QTranslator> japanese(
        installQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
    ASSERT_TRUE(japanese) << "Qt's translations (qt6-translations-l10n) are not installed";
    QString lookIn, cancel;
    QStringList filters;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
        cancel = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
        filters = dialog->nameFilters();
        dialog->reject();
    });
    openDialog();
    const QMessageBox box(QMessageBox::Warning, QStringLiteral("エラー"),
                          QStringLiteral("ファイルが書けないよ"), QMessageBox::Ok);
    const QString ok = box.button(QMessageBox::Ok)->text();
    japanese.reset();
    EXPECT_EQ(lookIn, QStringLiteral("アドレス:"));
    EXPECT_EQ(cancel, QStringLiteral("キャンセル"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("VCT files (*.vct)")});
    EXPECT_EQ(ok, QStringLiteral("OK"));  // the message boxes' button is "OK" in every language
}

TEST_F(Selection, FilterMatchesVctInAnyLetterCase) {
    for (const char* name : {"bg.vct", "Bg.Vct", "BG.VCT", "notes.txt"}) writeFile(dir / name, "");
    QStringList listed, filters;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        filters = dialog->nameFilters();
        auto* model = dialog->findChild<QFileSystemModel*>();
        const QString root = QString::fromStdString(dir.path().string());
        dialog->setDirectory(root);
        // The listing arrives in the background. Three rows mean that the matching files are in;
        // notes.txt would show as an extra name in `listed`.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return model->rowCount(model->index(root)) >= 3; }, PatienceMs));
        const QModelIndex parent = model->index(root);
        for (int r = 0; r < model->rowCount(parent); ++r)
            listed.append(model->index(r, 0, parent).data().toString());
        dialog->reject();
    });
    openDialog();
    EXPECT_EQ(filters, QStringList{QStringLiteral("VCT files (*.vct)")});
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"BG.VCT", "Bg.Vct", "bg.vct"}));
}

// Sends a drag and its drop where the list is, as a file manager would; true if both are taken.
bool drop(QWidget* target, const QMimeData& mime) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A real drag whose enter event is refused delivers no drop, so the drop is not sent either.
    if (!enter.isAccepted()) return false;
    QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// `fill` gets the directory as an argument because the test's temporary directory does not exist
// yet when the table is built. It fills a QMimeData in place since a QObject cannot be copied.
struct DropCase {
    const char* name;
    std::function<void(QMimeData&, const fs::path&)> fill;
};
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class Drops : public Selection, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, AreRefusedUnlessOneLocalFile) {
    fs::create_directory(dir / "sub");
    writeFile(dir / "a.vct", "");
    setFields(QStringLiteral("kept"), QStringLiteral("kept too"));
    QMimeData mime;
    GetParam().fill(mime, dir.path());
    // In a scroll area such as QPlainTextEdit the viewport receives the drag events, so they are
    // sent there and not to the list itself.
    EXPECT_FALSE(drop(list()->viewport(), mime));
    EXPECT_EQ(input()->text(), QStringLiteral("kept"));
    EXPECT_EQ(outDir()->text(), QStringLiteral("kept too"));
}

QUrl fileUrl(const fs::path& p) {
    return QUrl::fromLocalFile(QString::fromStdString(p.string()));
}

// twoFiles names the same existing file twice, so the count alone is the reason to refuse it. text
// holds a path but no URL, webAddress a URL that is not local, and directory a local path that is
// no file.
INSTANTIATE_TEST_SUITE_P(
    Selection, Drops,
    ::testing::Values(
        DropCase{"twoFiles",
                 [](QMimeData& m, const fs::path& d) {
                     m.setUrls({fileUrl(d / "a.vct"), fileUrl(d / "a.vct")});
                 }},
        DropCase{"text", [](QMimeData& m, const fs::path&) { m.setText("/tmp/a.vct"); }},
        DropCase{"webAddress",
                 [](QMimeData& m, const fs::path&) {
                     m.setUrls({QUrl(QStringLiteral("https://example.org/a.vct"))});
                 }},
        DropCase{"directory",
                 [](QMimeData& m, const fs::path& d) { m.setUrls({fileUrl(d / "sub")}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Selection, DropDuringARunOnlyChangesTheFieldsTheRunReadsOnward) {
    vct::testing::ArchiveBuilder b;
    for (const char* stem : {"A", "B", "C", "D"}) b.member(stem, "DAT", stem);
    b.write(dir / "BG.VCT");
    writeFile(dir / "OTHER.VCT", "not an archive");
    // Both output directories exist, so no message about creating one interrupts the run.
    fs::create_directory(dir / "BG");
    fs::create_directory(dir / "OTHER");
    setFields(path("BG.VCT"), path("BG"));
    // With no interval between frames each name is painted as it is listed, so the list does pass
    // through two lines.
    form.setFrameInterval(std::chrono::milliseconds(0));
    bool taken = false;
    QObject::connect(list(), &QPlainTextEdit::textChanged, list(), [&] {
        if (lines().size() != 2) return;
        post([&] {
            QMimeData mime;
            mime.setUrls({fileUrl(dir / "OTHER.VCT")});
            taken = drop(list()->viewport(), mime);
        });
    });
    QTest::mouseClick(act(), Qt::LeftButton);
    EXPECT_TRUE(taken);
    EXPECT_EQ(input()->text(), path("OTHER.VCT"));
    EXPECT_EQ(outDir()->text(), path("OTHER"));
    EXPECT_EQ(lines(), (QStringList{"A.DAT", "B.DAT", "C.DAT", "D.DAT"}));
    // The path of the member listed at the drop is formed after it, from the new directory.
    EXPECT_TRUE(fs::exists(dir / "BG" / "A.DAT"));
    // B.DAT was the second name, listed when the drop came: A.DAT had already gone to BG, while
    // B.DAT and what follows go to OTHER.
    EXPECT_TRUE(fs::exists(dir / "OTHER" / "B.DAT"));
    EXPECT_TRUE(fs::exists(dir / "OTHER" / "C.DAT"));
    EXPECT_TRUE(fs::exists(dir / "OTHER" / "D.DAT"));
}

TEST_F(Selection, DroppedFileFillsBothFields) {
    writeFile(dir / "表.vct", "");
    QMimeData mime;
    mime.setUrls({fileUrl(dir / "表.vct")});
    EXPECT_TRUE(drop(list()->viewport(), mime));
    EXPECT_EQ(input()->text(), path("表.vct"));
    EXPECT_EQ(outDir()->text(), path("表"));
}

}  // namespace
}  // namespace uitest
