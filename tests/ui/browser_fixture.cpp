/*
 * Builds an archive of small known members and drives a real browser window over it the way a user
 * would. The member list feeds both the archive writer and the expectations of the tests. Rows are
 * found by their shown name in the table's sorted and filtered model, and selection and previews
 * build on that lookup. Modal dialogs block the code that opens them, so an answerer is set up
 * before the call that may raise one and stays alive until the work is finished.
 */
#include "browser_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include "support/archive_builder.h"
#include "vct/cp932.h"

namespace uitest {

namespace {

// A picture with something in it, so that a decoded one can be told from a blank one.
std::string imageBytes(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Integer halves: an 8 by 6 picture gets a red 4 by 3 corner at the top left. A side of 1
    // halves to 0 and leaves the picture all white.
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) ADD_FAILURE() << "cannot make a " << format;
    return bytes.toStdString();
}

}  // namespace

std::string pngBytes(int width, int height) {
    return imageBytes(width, height, "PNG");
}

std::string bmpBytes(int width, int height) {
    return imageBytes(width, height, "BMP");
}

std::string jpegBytes(int width, int height) {
    return imageBytes(width, height, "JPG");
}

std::string cp932(const std::string& utf8) {
    const auto bytes = vct::cp932::fromUtf8(utf8);
    // The failure does not stop the test: the caller goes on with an empty string.
    if (!bytes) ADD_FAILURE() << utf8 << " has no code page 932 form";
    return bytes.value_or("");
}

// Stem and extension are the bytes stored in the archive, while the name is UTF-8, so the Japanese
// stem is converted and its name is not. The launch test expects 8 rows, so adding or removing a
// member changes that count too.
std::vector<SampleMember> sampleMembers() {
    std::string binary(300, '\0');
    // The cast wraps after 255, so every byte value occurs: index 256 gives 0 again and the last,
    // 299, gives 43.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i);
    return {
        {"BG01", "BMP", bmpBytes(8, 6), "BG01.BMP", "BMP"},
        {"TITLE", "PNG", pngBytes(40, 30), "TITLE.PNG", "PNG"},
        {"PHOTO", "JPG", jpegBytes(16, 16), "PHOTO.JPG", "JPEG"},
        {"SE1", "WAV", wavBytes(22050, 2, 16, 22050), "SE1.WAV", "WAV"},
        {"BGM", "OGG", oggVorbisBytes(44100, 2, 441000), "BGM.OGG", "OGG"},
        {"README", "TXT", "Hello, 世界\nsecond line\n", "README.TXT", "text"},
        {cp932("表紙"), "TXT", cp932("吾輩は猫である。名前はまだ無い。\r\n"), "表紙.TXT", "text"},
        {"DATA", "BIN", binary, "DATA.BIN", "other"},
    };
}

void typeInto(QWidget* w, const std::vector<std::filesystem::path>& files) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_TRUE(dialog) << w->metaObject()->className();
    ASSERT_FALSE(files.empty());
    // Only file names are typed below, so the directory of the first file has to hold for all of
    // them.
    dialog->setDirectory(QString::fromStdString(files.front().parent_path().string()));
    QString typed;
    for (const auto& file : files) {
        const QString name = QString::fromStdString(file.filename().string());
        // One file is typed bare. Several are each quoted, as in "A.VCT" "B.VCT", which is how the
        // dialog tells them apart; the space left after the last is trimmed.
        typed += files.size() == 1 ? name : QStringLiteral("\"%1\" ").arg(name);
    }
    // This is the object name inside Qt's own file dialog; a native one has no such child.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    edit->setText(typed.trimmed());
    QTest::keyClick(edit, Qt::Key_Return);
}

// The testers are declared after the browser and so are built after it; the table and its model
// must exist by the end of the browser's constructor. One tester watches the proxy the table shows
// and the other its source, so the table's model has to stay a QSortFilterProxyModel for the cast
// to hold.
BrowserTest::BrowserTest()
    : viewTester(browser.findChild<QAbstractItemView*>("MemberTable")->model(),
                 QAbstractItemModelTester::FailureReportingMode::Fatal),
      modelTester(static_cast<QSortFilterProxyModel*>(
                      browser.findChild<QAbstractItemView*>("MemberTable")->model())
                      ->sourceModel(),
                  QAbstractItemModelTester::FailureReportingMode::Fatal) {
    browser.resize(browser.sizeHint());  // the size it opens at where the screen has room
    browser.show();
    browser.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&browser));
}

std::filesystem::path BrowserTest::writeSample(const std::string& name) {
    vct::testing::ArchiveBuilder builder;
    builder.headerBytes(SampleHeader);
    // Only the stem, extension and bytes go in; the name and type are what tests compare against.
    for (const SampleMember& m : sampleMembers()) builder.member(m.stem, m.ext, m.bytes);
    const std::filesystem::path archive = dir / name;
    builder.write(archive);
    return archive;
}

void BrowserTest::open(const std::filesystem::path& path) {
    ModalAnswerer answerer(nullptr);
    ASSERT_TRUE(browser.openArchive(QString::fromStdString(path.string())));
    // Opening should raise no box; if one came up, its text becomes the failure message.
    ASSERT_TRUE(answerer.seen.empty()) << answerer.seen.front().text.toStdString();
}

QStringList BrowserTest::column(int column, int role) {
    QStringList texts;
    for (int r = 0; r < view()->rowCount(); ++r)
        texts << view()->index(r, column).data(role).toString();
    return texts;
}

int BrowserTest::rowOf(const QString& name) {
    // An exact match, the first one if a name occurs twice. The row holds only until the table is
    // sorted or filtered again.
    const int row = static_cast<int>(names().indexOf(name));
    if (row < 0) ADD_FAILURE() << "no row " << name.toStdString();
    return row;
}

void BrowserTest::select(const QStringList& chosen) {
    QItemSelectionModel* selection = table()->selectionModel();
    // Drops the current index as well as the selection; an empty list ends here with nothing
    // selected.
    selection->clear();
    for (const QString& name : chosen) {
        const QModelIndex index = view()->index(rowOf(name), 0);
        // No Clear flag, so each call adds its whole row to those already selected.
        const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        if (name == chosen.front())
            selection->setCurrentIndex(index, flags);
        else
            selection->select(index, flags);
    }
}

void BrowserTest::previewOf(const QString& name) {
    // Listens before selecting, so that a signal sent early is not lost.
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    select({name});
    // A preview that is already there sends no further signal, and waiting for one would run into
    // the timeout.
    if (pane()->loading()) {
        ASSERT_TRUE(shown.wait(PatienceMs)) << "no preview of " << name.toStdString();
    }
}

QStringList BrowserTest::act(const char* name, const Answers& answers) {
    QStringList said;
    // One position in the list of answers, shared by both kinds of clash box and kept across all
    // boxes of this call: the second box takes the second answer, whichever kind it is.
    int existing = 0;
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->objectName() == "ExistingFileBox") {
            // These questions go to the caller's list only, not into the returned texts.
            if (answers.asked) *answers.asked << box->text();
            // Over a progress dialog already shown, which would otherwise come up over it.
            EXPECT_TRUE(qobject_cast<QProgressDialog*>(box->parentWidget()) &&
                        box->parentWidget()->isVisible());
            if (existing == answers.existing.size())
                ADD_FAILURE() << "unexpected question: " << box->text().toStdString();
            // With the answers used up, Cancel still closes the box, so the test fails instead of
            // hanging.
            const QString press = existing < answers.existing.size() ? answers.existing[existing++]
                                                                     : QStringLiteral("Cancel");
            if (press == "Escape") QTest::keyClick(box, Qt::Key_Escape);
            // Compared with the button's full text, so an answer must be spelled exactly as the
            // button is, any mnemonic included.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == press) b->click();
        } else if (box && box->objectName() == "AddClashBox") {
            // Adding a file whose name is taken: the answer given, Skip when none.
            said << box->text();
            // Unlike above, running out of answers is no failure here.
            const QString press = existing < answers.existing.size() ? answers.existing[existing++]
                                                                     : QStringLiteral("Skip");
            for (QAbstractButton* b : box->buttons())
                if (b->text() == press) b->click();
        } else if (box) {
            said << box->text() + "\n" + box->informativeText();
            box->button(QMessageBox::Ok)->click();
        } else if (w->objectName() == "RenameDialog") {
            // A name the dialog refuses as it is typed cannot be accepted: what it says is kept.
            w->findChild<QLineEdit*>(QStringLiteral("RenameEdit"))->setText(answers.text);
            // Read straight after the text is set, so the dialog must give its reason while the
            // text changes, not later.
            const QString why = w->findChild<QLabel*>(QStringLiteral("RenameWhy"))->text();
            if (why.isEmpty()) return static_cast<QDialog*>(w)->accept();
            said << QStringLiteral("Rename refused: ") + why;
            static_cast<QDialog*>(w)->reject();
        } else if (w->objectName() == "ExtractDialog") {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("ExtractDirectory"));
            // Taken before the field is overwritten below.
            if (answers.proposed) *answers.proposed = edit->text();
            if (!answers.out.empty()) edit->setText(QString::fromStdString(answers.out.string()));
            static_cast<QDialog*>(w)->accept();
        } else if (!qobject_cast<QProgressDialog*>(w)) {
            // A progress dialog is left to the job that owns it. Whatever else gets here must be a
            // file dialog, or typeInto fails the test with its class name.
            typeInto(w, answers.files);
        }
    });
    // May return only after dialogs have been answered, or with a job still running, hence the
    // wait that follows.
    action(name)->trigger();
    // The job it started reports back; its boxes are answered above meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser.busy(); }, PatienceMs));
    return said;
}

}  // namespace uitest
