// The browser's edits as steps of an undo stack, and the table told row by row what changed, so
// that what the user selected and where the table was scrolled survive every edit.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QUrl>
#include <condition_variable>
#include <mutex>

#include "browser/texts.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"
#include "support/files.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using vct::testing::ArchiveBuilder;

class BrowserDocument : public BrowserTest {
protected:
    // The table shows a proxy that sorts and filters. The edits are watched on the model beneath
    // it, whose row numbers do not depend on the sorting or the filter.
    QAbstractItemModel* model() {
        return static_cast<QSortFilterProxyModel*>(view())->sourceModel();
    }
    QStringList selectedNames() {
        QStringList chosen;
        // Column 1 holds the name. The result is sorted, so a test compares which rows are
        // selected and not the order they were selected in.
        for (const QModelIndex& i : table()->selectionModel()->selectedRows(1))
            chosen << i.data().toString();
        chosen.sort();
        return chosen;
    }
    QString currentName() {
        // The current row is kept apart from the selection and can differ from it. With no current
        // row the index is invalid and the name comes out empty.
        const QModelIndex current = table()->selectionModel()->currentIndex();
        return view()->index(current.row(), 1).data().toString();
    }
    // Writes a file into the test's directory and returns its path, so that it can be made right
    // where an edit needs it.
    fs::path file(const std::string& name, const std::string& bytes) {
        vct::testing::writeFile(dir / name, bytes);
        return dir / name;
    }
};

TEST_F(BrowserDocument, EditsSignalTheRowsTheyTouchAndNeverAReset) {
    open(writeSample());
    // The spies start after the archive is open, so that only the edits are counted and not the
    // loading.
    QSignalSpy reset(model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
    select({"SE1.WAV"});
    act("ActionRename", {.text = "SE2.WAV"});
    // A rename may signal more than one change; the first must be for the renamed member, in row
    // 3.
    ASSERT_GE(changed.size(), 1);
    EXPECT_EQ(changed.front()[0].toModelIndex().row(), 3);
    act("ActionAdd", {.files = {file("NEW.DAT", "new"), file("NEW2.DAT", "new2")}});
    ASSERT_EQ(inserted.size(), 1);
    // The arguments of rowsInserted are the parent, the first row and the last. Two files added to
    // eight members arrive as one signal for rows 8 to 9.
    EXPECT_EQ(inserted[0][1].toInt(), 8);
    EXPECT_EQ(inserted[0][2].toInt(), 9);
    select({"BG01.BMP", "PHOTO.JPG", "TITLE.PNG"});  // rows 0 to 2, one run
    action("ActionRemove")->trigger();
    // Neighbouring rows go in one signal, 0 to 2, and not in three.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 2);
    action("ActionUndo")->trigger();
    // One signal from the addition and three from this undo.
    EXPECT_EQ(inserted.size(), 4);  // back one by one, each where it was
    EXPECT_EQ(names().mid(0, 3), (QStringList{"BG01.BMP", "TITLE.PNG", "PHOTO.JPG"}));
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(BrowserDocument, UndoAndRedoSayWhatTheyTakeBackAndDoAgain) {
    open(writeSample());
    QAction* undo = action("ActionUndo");
    QAction* redo = action("ActionRedo");
    // Opening an archive is not itself a step that can be undone.
    EXPECT_FALSE(undo->isEnabled());
    select({"SE1.WAV"});
    act("ActionRename", {.text = "SE2.WAV"});
    EXPECT_EQ(undo->text(), "&Undo Rename SE1.WAV");
    select({"DATA.BIN", "BGM.OGG"});
    action("ActionRemove")->trigger();
    // The text names the member when an edit touches one, and gives the number when it touches
    // more.
    EXPECT_EQ(undo->text(), "&Undo Remove 2 Members");
    undo->trigger();
    // The first undo brings back the removed members, the second the old name. That is the state
    // the archive was opened in, so the window no longer counts as modified.
    undo->trigger();
    EXPECT_EQ(names()[3], "SE1.WAV");
    EXPECT_FALSE(browser.isWindowModified());
    // Redo goes forward from the oldest undone step: the rename comes first and the removal after
    // it.
    EXPECT_EQ(redo->text(), "&Redo Rename SE1.WAV");
    redo->trigger();
    EXPECT_EQ(names()[3], "SE2.WAV");
    EXPECT_TRUE(browser.isWindowModified());
    EXPECT_EQ(redo->text(), "&Redo Remove 2 Members");
    EXPECT_TRUE(redo->isEnabled());
}

TEST_F(BrowserDocument, SelectionCurrentRowAndScrollSurviveEveryEdit) {
    ArchiveBuilder builder;
    // Names from M1000 to M1299, all of one length, so that sorting them as text keeps their
    // number order.
    for (int i = 0; i < 300; ++i) builder.member("M" + std::to_string(1000 + i), "DAT", "x");
    builder.write(dir / "MANY.VCT");
    open(dir / "MANY.VCT");
    QScrollBar* bar = table()->verticalScrollBar();
    // The bar has no range until the table has laid out its rows, and a value set before then
    // would be cut to 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, PatienceMs));
    // Scrolled half way, with the rows the edits touch inside the view: selecting one at its edge
    // would scroll it into view, which no edit does.
    bar->setValue(157);
    // Read back from the bar, which limits a value to its range.
    const int scrolled = bar->value();
    select({"M1160.DAT", "M1162.DAT"});
    // Run in this order, each on the result of the one before: the two undos take back the
    // addition and then the rename, and the redo renames again. After each one the selection, the
    // current row and the scroll position must be as they were at the start.
    const auto edits = std::vector<std::function<void()>>{
        [&] {  // rename another member, selecting it only for the dialog
            // A QItemSelection holds persistent indexes, so it still points at the same members
            // after the rows around them change.
            const QItemSelection kept = table()->selectionModel()->selection();
            const QModelIndex current = table()->selectionModel()->currentIndex();
            select({"M1161.DAT"});
            act("ActionRename", {.text = "R1161.DAT"});
            table()->selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
            // NoUpdate moves the current row without touching the selection just restored.
            table()->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        },
        [&] {  // what is added is selected and shown; the place is put back for the rest
            const QItemSelection kept = table()->selectionModel()->selection();
            const QModelIndex current = table()->selectionModel()->currentIndex();
            act("ActionAdd", {.files = {file("NEW.DAT", "new")}});
            EXPECT_EQ(selectedNames(), QStringList{"NEW.DAT"});
            // The new row overlaps the visible part of the table, so it was scrolled into view.
            EXPECT_TRUE(table()->viewport()->rect().intersects(
                table()->visualRect(table()->selectionModel()->currentIndex())));
            table()->selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
            table()->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
            bar->setValue(scrolled);
        },
        [&] { action("ActionUndo")->trigger(); },
        [&] { action("ActionUndo")->trigger(); },
        [&] { action("ActionRedo")->trigger(); },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        edits[i]();
        EXPECT_EQ(selectedNames(), (QStringList{"M1160.DAT", "M1162.DAT"})) << "edit " << i;
        EXPECT_EQ(currentName(), "M1160.DAT") << "edit " << i;
        EXPECT_EQ(bar->value(), scrolled) << "edit " << i;
    }
}

TEST_F(BrowserDocument, CtrlFGoesToTheFilterAndEscClearsItAndGoesBackKeepingTheSelection) {
    open(writeSample());
    select({"README.TXT", "BG01.BMP"});
    table()->setFocus();
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    auto* filter = child<QLineEdit>("FilterEdit");
    EXPECT_TRUE(filter->hasFocus());
    QTest::keyClicks(filter, "TXT");
    EXPECT_EQ(names(), (QStringList{"README.TXT", "表紙.TXT"}));
    // BG01.BMP is filtered out, and a hidden row does not stay selected. It is not selected again
    // when Escape brings it back, so README.TXT alone remains to the end.
    EXPECT_EQ(selectedNames(), QStringList{"README.TXT"});
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_TRUE(table()->hasFocus());
    EXPECT_EQ(selectedNames(), QStringList{"README.TXT"});
}

TEST_F(BrowserDocument, TheStatusLineAddsTheSelection) {
    open(writeSample());
    select({"README.TXT", "DATA.BIN"});
    // The size is that of the two selected members together; the part of the line before it is not
    // compared.
    EXPECT_TRUE(status().endsWith("; 2 selected, 326 bytes")) << status().toStdString();
}

TEST_F(BrowserDocument, TheRowMenuOffersWhatActsOnTheSelectedRows) {
    open(writeSample());
    select({"README.TXT"});
    QStringList offered;
    ModalAnswerer answerer(nullptr);
    // Queued before the menu is asked for, so that it runs from the event loop once the menu is
    // up, even if showing the menu blocks until it is closed.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu)
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) offered << a->objectName();
        if (menu) menu->close();
    });
    // Sends the table's signal directly instead of a right click, with a point inside row 5.
    emit table()->customContextMenuRequested(table()->visualRect(view()->index(5, 1)).center());
    // If no menu came up, the list stays empty and the test ends here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, PatienceMs));
    EXPECT_EQ(offered, (QStringList{"ActionPreview", "ActionOpenMember", "ActionOpenWith",
                                    "ActionExtractSelected", "ActionRename", "ActionReplace",
                                    "ActionRemove", "ActionCopyName"}));
    // Triggered after the menu has closed: the action works on the selection, which the menu left
    // as it was.
    action("ActionCopyName")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "README.TXT");
}

TEST_F(BrowserDocument, ADroppedFileThatIsNoArchiveIsRefusedWhileNoArchiveIsOpen) {
    const fs::path other = file("NOTES.TXT", "not an archive");
    QMimeData mime;
    // A local file as a URL, the form in which a file manager hands over what is dragged.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(other.string()))});
    ModalAnswerer answerer(nullptr);
    // Where the filter is, which leaves drops to the window.
    QWidget* target = child<QWidget>("FilterEdit");
    const QPoint at = target->rect().center();
    // A drop follows only where the drag was accepted on entering, so the test sends both events
    // in that order.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen.front().text, path("NOTES.TXT") + " cannot be opened.");
    // The refused file must not leave a session behind.
    EXPECT_FALSE(browser.session());
}

TEST_F(BrowserDocument, ANewBrowserHasTheColumnsSortAndRecentArchivesTheLastOneLeft) {
    open(writeSample());
    QHeaderView* header = table()->horizontalHeader();
    header->resizeSection(browser::MemberModel::NameColumn, 321);
    table()->sortByColumn(browser::MemberModel::SizeColumn, Qt::DescendingOrder);
    // Closed before the next browser is built, since that one is to start from what this one left.
    ASSERT_TRUE(browser.close());
    TBrowser next;
    QHeaderView* nextHeader = next.findChild<QTableView*>("MemberTable")->horizontalHeader();
    EXPECT_EQ(nextHeader->sectionSize(browser::MemberModel::NameColumn), 321);
    EXPECT_EQ(nextHeader->sortIndicatorSection(), browser::MemberModel::SizeColumn);
    EXPECT_EQ(nextHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    auto* recent = next.findChild<QMenu*>("MenuRecent");
    // The signal a menu sends on opening, given by hand because the menu is never shown; the
    // entries are read after it.
    emit recent->aboutToShow();
    ASSERT_FALSE(recent->actions().isEmpty());
    EXPECT_EQ(recent->actions().front()->text(), path("SAMPLE.VCT"));
    // The entry must also work, opening the archive in the new browser and not merely showing its
    // path.
    recent->actions().front()->trigger();
    EXPECT_EQ(next.session()->path(), path("SAMPLE.VCT"));
}

TEST_F(BrowserDocument, AnOpenRecentEntryWhoseFileIsGoneIsDroppedAfterTheFailure) {
    // Sends the menu's opening signal at each call before reading the entries, so the texts are
    // those a user would see at that moment.
    const auto recent = [this] {
        auto* menu = child<QMenu>("MenuRecent");
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        return std::pair{menu, texts};
    };
    open(writeSample("GONE.VCT"));
    open(writeSample("UNREADABLE.VCT"));
    open(writeSample());
    std::filesystem::remove(dir / "GONE.VCT");
    std::filesystem::resize_file(dir / "UNREADABLE.VCT", 2);  // no longer an archive, still there
    // The archive opened last stands first.
    ASSERT_EQ(recent().second,
              (QStringList{path("SAMPLE.VCT"), path("UNREADABLE.VCT"), path("GONE.VCT")}));
    // From the end of the list, so that dropping the missing file's entry at 2 does not move the
    // one at 1 that is still to be tried.
    for (int entry : {2, 1}) {
        ModalAnswerer answerer(nullptr);
        recent().first->actions().at(entry)->trigger();
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_TRUE(answerer.seen.front().text.endsWith(" cannot be opened."));
    }
    // Only the entry whose file is gone is dropped. The one that is still there but cannot be read
    // stays, though opening it failed as well.
    EXPECT_EQ(recent().second, (QStringList{path("SAMPLE.VCT"), path("UNREADABLE.VCT")}));
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// Holds every write until the test lets them go: a save that is surely under way.
class GateIo : public vct::Io {
public:
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        // The gate's lock is released again before the real write, so writes do not hold each
        // other up once it is open.
        wait();
        return vct::Io::write(fd, buffer, count);
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        wait();
        return vct::Io::pwrite(fd, buffer, count, offset);
    }
    void open() {
        const std::lock_guard lock(mutex_);
        // Stays set, so every later write passes without waiting.
        open_ = true;
        opened_.notify_all();
    }

private:
    void wait() {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping and after each waking, so a gate opened before
        // the write arrives does not leave it waiting.
        opened_.wait(lock, [this] { return open_; });
    }
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST(BrowserDocumentJobs, EveryEditIsRefusedWhileASaveReadsTheSession) {
    vct::testing::TempDir dir;
    vct::testing::ArchiveBuilder()
        .member("ONE", "TXT", "1")
        .member("TWO", "TXT", "2")
        .write(dir / "JOB.VCT");
    vct::testing::writeFile(dir / "EXTRA.TXT", "extra");
    // Declared before the document that is given it, and so destroyed after it.
    GateIo io;
    browser::Document document(io);
    browser::OpenFailure failure;
    ASSERT_TRUE(document.open(QString::fromStdString((dir / "JOB.VCT").string()), failure));
    // An edit returns a refusal, which counts as false when the edit was made.
    ASSERT_FALSE(document.remove({0}));
    ASSERT_FALSE(document.undo());  // something to redo, and to undo again below

    browser::SaveJob* job =
        document.save(QString::fromStdString((dir / "OUT.VCT").string()), {}, "Saving");
    std::optional<vct::CreateResult> result;
    // Connected after the save has started, which is in time because the gate still holds back its
    // writes.
    QObject::connect(job, &browser::SaveJob::finished,
                     [&](const vct::CreateResult& r) { result = r; });
    EXPECT_TRUE(document.reading());
    const QString extra = QString::fromStdString((dir / "EXTRA.TXT").string());
    // The redo is one that could be done, because of the undo above, so its refusal can only come
    // from the save.
    const std::function<browser::Refusal()> edits[] = {
        [&] { return document.rename(0, "RENAMED.TXT"); },
        [&] { return document.replace(0, extra); },
        [&] { return document.add({extra}); },
        [&] { return document.remove({1}); },
        [&] { return document.redo(); },
    };
    for (const auto& edit : edits) {
        const browser::Refusal r = edit();
        EXPECT_TRUE(r.busy);
        EXPECT_EQ(browser::Texts::refusal(r),
                  "The archive is being saved; change it once that has finished.");
    }
    // Nothing changed: both members are there, the first under its old name, and the refused redo
    // is still waiting to be done.
    EXPECT_EQ(document.members().size(), 2u);
    EXPECT_EQ(document.members()[0].name, "ONE.TXT");
    EXPECT_TRUE(document.undoStack().canRedo());

    // Lets the save go on; the wait after it runs the event loop until the result has arrived.
    io.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, PatienceMs));
    EXPECT_EQ(result->problem, vct::Problem::None);
    EXPECT_FALSE(document.reading());
    // The same rename that was refused above is now accepted, so the block ends with the save.
    EXPECT_FALSE(document.rename(0, "RENAMED.TXT"));
    // Reads the saved file through the ordinary Io, to see that the save wrote both members.
    browser::Document saved(vct::Io::system());
    ASSERT_TRUE(saved.open(QString::fromStdString((dir / "OUT.VCT").string()), failure));
    EXPECT_EQ(saved.members().size(), 2u);
}

}  // namespace
}  // namespace uitest
