/*
 * Runs the archive browser's main window: it ties the table, filter, preview, menus and drops to
 * one Document and carries out the user's commands on it. Rows come in two numberings, view rows
 * after sorting and filtering and source rows that index document_.members(), and the helpers here
 * convert between them. Edits go through the document, which answers with a Refusal or emits
 * edited, and that signal brings the preview, actions, counts and findings up to date. Long work
 * runs as jobs followed by progress_, and busy() holds other commands back meanwhile. Opening
 * another archive or closing first settles watched members and unsaved changes.
 */
#include "window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <numeric>

#include "add_flow.h"
#include "add_questions.h"
#include "archive_tools.h"
#include "common/forms.h"
#include "common/translations.h"
#include "drag_directory.h"
#include "existing_files.h"
#include "extract.h"
#include "extract_dialog.h"
#include "job_progress.h"
#include "layout_memory.h"
#include "member_table.h"
#include "preview_pane.h"
#include "properties_dialog.h"
#include "rename_dialog.h"
#include "save.h"
#include "save_flow.h"
#include "show_in_folder.h"
#include "start_page.h"
#include "status_line.h"
#include "texts.h"
#include "thumbnail_view.h"
#include "ui_window.h"
#include "vct/output_dir.h"

using browser::MemberModel;
using browser::Texts;

namespace {

// One decimal, in the units and digits of the user's locale: 1536 bytes read 1.5 KiB in English.
QString sizeText(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, 1);
}

}  // namespace

// The order of the steps matters. The widgets exist only after setupUi(), the table's selection
// model only after setUpTable(), and several later steps look up or connect to what earlier ones
// made. Sizes are worked out last, when everything that takes up room is in place.
TBrowser::TBrowser(QWidget* parent, vct::Io& io)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TBrowser>()),
      io_(io),
      document_(io),
      opened_(std::make_unique<browser::OpenedFiles>(document_)),
      progress_(new browser::JobProgress(this)) {
    loadTranslation();
    loadFormResources();
    ui_->setupUi(this);
    // The save flow gets load() and not openArchive(), which would go back into the save flow to
    // ask about unsaved changes.
    saving_ = new browser::SaveFlow(document_, *progress_, *opened_, this, ui_->StatusBar,
                                    [this](const QString& path) { return load(path); });
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere-32.png")));
    statusText_ = new QLabel(ui_->StatusBar);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    ui_->StatusBar->addWidget(statusText_, 1);
    statusLine_ = std::make_unique<browser::StatusLine>(document_, filter_, *statusText_,
                                                        *ui_->FindingsBanner);
    showInFolder_ = new browser::ShowInFolderButton(ui_->StatusBar);
    ui_->StatusBar->addPermanentWidget(showInFolder_);
    // When the window is resized, the table and the preview share the change in width three to
    // two.
    ui_->Splitter->setStretchFactor(0, 3);
    ui_->Splitter->setStretchFactor(1, 2);
    setUpTable();
    setUpActions();
    // The grid shares the table's model and selection, so it can be made only after setUpTable()
    // has set them.
    browser::ThumbnailView::besideTable(*ui_->MemberTable, document_, *this);
    showStartPage();
    setUpViewMenu();
    // A job's start and end both change which actions may be used, so both lead to refresh().
    connect(progress_, &browser::JobProgress::busyChanged, this, &TBrowser::refresh);
    // refresh() uses redo_, tools_, reload_, check_ and the row actions without testing them for
    // null, so it must not run before the setup above has made them.
    refresh();
    // What browsers that ended without removing their drag directories (a crash, a kill) left.
    static std::once_flag swept;
    // Runs once per process, however many windows are made.
    std::call_once(swept, [&io] { browser::DragDirectory::sweep(QDir::tempPath(), io); });
    // Wide enough for every column beside a preview, in whatever font; but the designed size
    // may not fit: a small screen, or one at twice the scale, would show only the top left of the
    // window, without the preview and the status line.
    const int table = ui_->MemberTable->fitColumns();
    // Room for about fifty average characters, or the pane's own minimum where that is wider.
    const int preview =
        std::max(fontMetrics().averageCharWidth() * 50, ui_->Preview->minimumSizeHint().width());
    const QMargins margins = ui_->CentralLayout->contentsMargins();
    const int around = margins.left() + margins.right() + ui_->Splitter->handleWidth();
    const QRect room = screen()->availableGeometry();
    // A height of 0 keeps the designed height, since expandedTo() takes the larger value in each
    // direction. The wish is kept whole in preferredSize_ and only the actual size is cut to nine
    // tenths of the screen: 2000 wanted on a screen 1920 wide becomes 1728.
    preferredSize_ = size().expandedTo({table + preview + around, 0});
    resize(preferredSize_.boundedTo(room.size() * 9 / 10));
    // The table gets most of the width, and at least all its columns; on a screen too small for
    // that, both sides give up width alike.
    const int split = preferredSize_.width() - around;
    // With 1000 to share, columns that need 500 get 600, and columns that need 700 get 700. The
    // sizes add up to the preferred width, and a splitter that is narrower scales them in
    // proportion.
    const int tableShare = std::max(table, split * 3 / 5);
    ui_->Splitter->setSizes({tableShare, split - tableShare});
    // Placed by us, not left to the window manager: a box about an archive that cannot be opened
    // comes right after show(), and is centred on where the window is at that moment.
    if (!parent) move(room.center() - rect().center());
    // Comes after the sizes and the position set above, so that they do not overwrite what it
    // restores.
    browser::LayoutMemory::restore(*this, *ui_->Splitter, *ui_->MemberTable, table);
}

// Rebuilt each time the menu is about to show, so archives that load() remembered or openRecent()
// forgot since then are right. With no paths, a disabled entry keeps the menu from being empty.
void TBrowser::showRecent() {
    recent_->clear();
    const QStringList paths = browser::LayoutMemory::recent();
    for (const QString& path : paths)
        recent_->addAction(browser::visibleName(path), this, [this, path] { openRecent(path); });
    if (paths.isEmpty()) recent_->addAction(tr("No archive opened yet"))->setEnabled(false);
}

// Defined here, where Ui::TBrowser is a complete type, because unique_ptr needs that to delete it.
TBrowser::~TBrowser() = default;

// Builds the chain from the document through model_ and filter_ to the table. Setting a model
// gives the table a new selection model, so the connections to the selection must follow
// setModel() and would be lost if it were called again.
void TBrowser::setUpTable() {
    model_.setDocument(&document_);
    filter_.setSourceModel(&model_);
    ui_->MemberTable->setModel(&filter_);
    ui_->MemberTable->sortByColumn(MemberModel::IndexColumn, Qt::AscendingOrder);
    const QFontMetrics metrics(ui_->MemberTable->font());
    ui_->MemberTable->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    ui_->MemberTable->setDragData([this] { return dragData(); });
    connect(ui_->MemberTable, &browser::MemberTable::filesDropped, this, &TBrowser::filesDropped);
    // The hint shown during a drag and the drop itself both use planDrop(), so they cannot
    // disagree about what will happen.
    new browser::DropHint(ui_->MemberTable, [this](const QStringList& files, int row) {
        return planDrop(files, row);
    });
    connect(ui_->MemberTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TBrowser::previewCurrent);
    connect(ui_->MemberTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                refresh();
                showCounts();
            });
    // A click makes its row current before it selects it.
    connect(ui_->MemberTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& on, const QItemSelection& off) {
                // On a click currentRowChanged arrives first, when the row is not yet selected and
                // previewCurrent() can show only its prompt; this second call shows the member.
                // Deselecting the current row brings the prompt back the same way. Changes to
                // other rows are passed over, so extending a selection does not load the preview
                // again.
                const QModelIndex current = ui_->MemberTable->selectionModel()->currentIndex();
                if (on.contains(current) || off.contains(current)) previewCurrent();
            });
    connect(ui_->FilterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_.setPattern(text);
        showCounts();
    });
    connect(&document_, &browser::Document::edited, this, [this] {
        // The number stands for the members' present state. Files written for a drag carry the
        // number they were made under and are not used again once it has moved on.
        ++revision_;
        previewCurrent();
        refresh();
        showCounts();
        showFindings();
    });
}

// A toolbar button has no mnemonic: Japanese menus write theirs as "開く(&O)…", which would show
// as "開く(O)…" there.
void TBrowser::labelToolbar() {
    // Matches a whole bracketed mnemonic, so that no empty brackets stay behind; the single
    // ampersand of texts such as "&Open" is removed separately below.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    for (QAction* a : ui_->ToolBar->actions()) {
        QString text = a->text();
        text.remove(mnemonic);
        // Only the icon text changes, so the menus keep their mnemonics. Once set, it no longer
        // follows the action's text, so a button whose action is renamed later, as Undo's is,
        // keeps its short label.
        a->setIconText(text.remove(QLatin1Char('&')));
    }
    // The buttons that show the tools and menus a narrow window hides have only an arrow.
    if (auto* more = ui_->ToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More tools"));
    // Both object names belong to Qt's own buttons, so a lookup that finds nothing is simply
    // passed over.
    if (auto* more = menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button")))
        more->setAccessibleName(tr("More menus"));
}

void TBrowser::setUpActions() {
    QStyle* s = style();
    ui_->ActionOpen->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    ui_->ActionSave->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    ui_->ActionExtractSelected->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    ui_->ActionExtractAll->setIcon(s->standardIcon(QStyle::SP_DirOpenIcon));
    ui_->ActionUndo->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
    connect(ui_->ActionOpen, &QAction::triggered, this, &TBrowser::chooseArchive);
    connect(ui_->ActionSave, &QAction::triggered, saving_, &browser::SaveFlow::save);
    // Nothing has to follow a Save As chosen from the menu, so the callback for its result does
    // nothing.
    connect(ui_->ActionSaveAs, &QAction::triggered, saving_,
            [this] { saving_->saveAs([](bool) {}); });
    connect(ui_->ActionClose, &QAction::triggered, this, &QWidget::close);
    setUpUndo();
    connect(ui_->ActionReplace, &QAction::triggered, this, &TBrowser::replaceSelected);
    connect(ui_->ActionAdd, &QAction::triggered, this, &TBrowser::addFiles);
    connect(ui_->ActionRename, &QAction::triggered, this, &TBrowser::renameSelected);
    connect(ui_->ActionRemove, &QAction::triggered, this, &TBrowser::removeSelected);
    connect(ui_->ActionExtractSelected, &QAction::triggered, this, [this] {
        std::vector<browser::Member> chosen;
        // The members are copied in archive order, since selectedRows() sorts them, whatever order
        // the table shows.
        for (const std::size_t row : selectedRows()) chosen.push_back(document_.members()[row]);
        extract(std::move(chosen));
    });
    connect(ui_->ActionExtractAll, &QAction::triggered, this,
            [this] { extract(document_.members()); });
    // Needs redo_ and the connections above only in part, but must come before labelToolbar() and
    // before the first refresh(), which uses the actions it makes.
    setUpMenus();
    labelToolbar();
    // The table's own shortcuts: Delete and F2 act on its rows only while it has the focus.
    for (QAction* a : {ui_->ActionRemove, ui_->ActionRename})
        a->setShortcutContext(Qt::WidgetShortcut);
    // A widget shortcut works only in widgets that hold the action; without this, Delete and F2
    // would do nothing in the table.
    ui_->MemberTable->addActions({ui_->ActionRemove, ui_->ActionRename});
}

void TBrowser::setUpMenus() {
    recent_ = new QMenu(tr("Open &Recent"), this);
    recent_->setObjectName(QStringLiteral("MenuRecent"));
    ui_->MenuFile->insertMenu(ui_->ActionSave, recent_);
    connect(recent_, &QMenu::aboutToShow, this, &TBrowser::showRecent);
    // Closing the windows, rather than quitting outright, sends each through its closeEvent(),
    // where it can ask its questions and refuse.
    QAction* quit = ui_->MenuFile->addAction(tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), qApp,
                                             &QApplication::closeAllWindows);
    quit->setObjectName(QStringLiteral("ActionQuit"));
    setUpSelectionActions();
    QAction* create = new QAction(tr("&New Archive…"), this);
    create->setObjectName(QStringLiteral("ActionNewArchive"));
    create->setShortcut(QKeySequence::New);
    connect(create, &QAction::triggered, this, &TBrowser::newArchive);
    // Puts New Archive first in the menu. On an empty menu value(0) is null, and insertAction()
    // then appends.
    ui_->MenuFile->insertAction(ui_->MenuFile->actions().value(0), create);
    QMenu* archive = menuBar()->addMenu(tr("&Archive"));
    archive->setObjectName(QStringLiteral("MenuArchive"));
    // Goes through openArchive(), so reloading asks about watched members and unsaved changes just
    // as opening another archive does.
    reload_ = archive->addAction(tr("&Reload"), this, [this] {
        if (document_.isOpen()) openArchive(document_.path());
    });
    reload_->setObjectName(QStringLiteral("ActionReload"));
    reload_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    check_ = archive->addAction(tr("C&heck"), this, &TBrowser::checkMembers);
    check_->setObjectName(QStringLiteral("ActionCheck"));
    // The tools are given a function for the path, not the path itself, so they follow whatever
    // archive is open when they ask; an empty string means none is.
    tools_ = new browser::ArchiveTools(
        this, [this] { return document_.isOpen() ? document_.path() : QString(); },
        [this](const QString& path) { openArchive(path); });
    tools_->addTo(archive, ui_->MenuFile);
    archive->addSeparator();
    QAction* properties = archive->addAction(tr("&Properties"), this, [this] {
        // The shortcut can arrive without the menu having been shown, so the handler tests for an
        // open archive itself.
        if (!document_.isOpen()) return;
        browser::PropertiesDialog dialog(document_.session(), this);
        dialog.exec();
    });
    properties->setObjectName(QStringLiteral("ActionProperties"));
    properties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    connect(archive, &QMenu::aboutToShow, properties,
            [this, properties] { properties->setEnabled(document_.isOpen()); });
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    QAction* about = help->addAction(tr("&About the Browser"), this, &TBrowser::showAbout);
    about->setObjectName(QStringLiteral("ActionAbout"));
    // Ctrl+F goes to the filter; Esc there clears it and goes back to the table.
    QAction* find = addAction(tr("Find"), QKeySequence::Find, this, [this] {
        ui_->FilterEdit->setFocus(Qt::ShortcutFocusReason);
        ui_->FilterEdit->selectAll();
    });
    find->setObjectName(QStringLiteral("ActionFind"));
    QAction* clear = new QAction(ui_->FilterEdit);
    clear->setShortcut(Qt::Key_Escape);
    // Limits Esc to the filter field, so that pressing it elsewhere does not clear the filter.
    clear->setShortcutContext(Qt::WidgetShortcut);
    connect(clear, &QAction::triggered, this, [this] {
        ui_->FilterEdit->clear();
        ui_->MemberTable->setFocus(Qt::ShortcutFocusReason);
        // The selection stays, and stays in view.
        ui_->MemberTable->scrollTo(ui_->MemberTable->currentIndex());
    });
    ui_->FilterEdit->addAction(clear);
    // The filter's clear button has only an icon.
    for (auto* b : ui_->FilterEdit->findChildren<QToolButton*>())
        b->setAccessibleName(tr("Clear the filter"));
    // Down or Enter in the filter goes to the first member it shows.
    QAction* toFirst = new QAction(ui_->FilterEdit);
    toFirst->setShortcuts({Qt::Key_Down, Qt::Key_Return, Qt::Key_Enter});
    toFirst->setShortcutContext(Qt::WidgetShortcut);
    connect(toFirst, &QAction::triggered, this, [this] {
        // The index is invalid when the filter lets no member through; the focus then stays in the
        // field so the text can be changed.
        const QModelIndex first = filter_.index(0, MemberModel::NameColumn);
        if (!first.isValid()) return;
        ui_->MemberTable->setFocus(Qt::ShortcutFocusReason);
        ui_->MemberTable->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    ui_->FilterEdit->addAction(toFirst);
    setUpRowMenu();
}

// Edit ▸ Select All, Deselect All and Invert Selection, over the rows the filter shows.
// File ▸ New Archive: the kind asked for, an archive without members written where the user
// says, and opened, to be filled by Add or drops and saved.
void TBrowser::newArchive() {
    QStringList kinds;
    // Lists the kinds in the order of their numbers, which is what lets the chosen text be turned
    // back into a kind below.
    for (std::size_t k = 0; k < vct::KindCount; ++k)
        kinds << tr("Kind %1 (a header of %2 bytes)")
                     .arg(Texts::number(std::int64_t(k)),
                          Texts::number(std::int64_t(vct::HeaderSizes[k])));
    bool chosen = false;
    const QString kind = QInputDialog::getItem(this, tr("New Archive"), tr("The archive's kind:"),
                                               kinds, 0, false, &chosen);
    if (!chosen || !mayStopWatching()) return;
    QFileDialog dialog(this, tr("New Archive"));
    dialog.setObjectName(QStringLiteral("NewArchiveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("VCT files (*.vct)"), tr("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("VCT"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    vct::ArchiveHeader header;
    // The position in the list is the kind. Each text contains its own number, so no two are alike
    // and indexOf() finds the right one even where header sizes are equal.
    header.kind = std::size_t(kinds.indexOf(kind));
    // The empty braces are the member list: the file gets a header of the chosen kind and no
    // members.
    const vct::CreateResult r =
        vct::writeArchive(QFile::encodeName(path).toStdString(), header, {}, io_);
    if (r.problem != vct::Problem::None)
        return refuse(tr("No archive is made."), Texts::createResult(r));
    // Unsaved changes are asked about only here, after the file is written. If the user calls that
    // off, the new archive stays on disk without being opened.
    openArchive(path);
}

// Archive ▸ Check: the findings of the members as they stand now, edits included.
void TBrowser::checkMembers() {
    if (!document_.isOpen()) return;
    const browser::Session& session = document_.session();
    // Gathers the findings about the archive as a whole first, then those of each member in
    // archive order.
    QStringList lines;
    for (const vct::Finding& f : session.archiveFindings()) lines << Texts::finding(f, session);
    for (std::size_t row = 0; row < session.members().size(); ++row)
        for (const vct::Finding& f : session.findings(row)) lines << Texts::finding(f, session);
    // Findings that read the same are shown, and counted, once.
    lines.removeDuplicates();
    QMessageBox box(lines.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                    tr("Quillmere browser"),
                    lines.isEmpty()     ? tr("Every member can be extracted as it stands.")
                    : lines.size() == 1 ? tr("One finding:")
                                        : tr("%1 findings:").arg(Texts::number(lines.size())),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("CheckBox"));
    // The heading counts all findings but the box lists at most twenty: with 25 it says 25, shows
    // 20 and ends with an ellipsis.
    box.setInformativeText(lines.mid(0, 20).join(QLatin1Char('\n')) +
                           (lines.size() > 20 ? QStringLiteral("\n…") : QString()));
    browser::widen(box);
    box.exec();
}

void TBrowser::setUpSelectionActions() {
    ui_->MenuEdit->addSeparator();
    // The three actions run the same code over the rows the filter shows and differ only in the
    // flags passed as `how`.
    const auto add = [this](const QString& text, const QKeySequence& key, const char* name,
                            QItemSelectionModel::SelectionFlags how) {
        QAction* a = ui_->MenuEdit->addAction(text, key, this, [this, how] {
            const int rows = filter_.rowCount();
            // Without rows there is no last index to end the range at.
            if (rows == 0) return;
            const QItemSelection all(filter_.index(0, 0),
                                     filter_.index(rows - 1, filter_.columnCount() - 1));
            // ClearAndSelect replaces the selection, Clear empties it whatever the range, and
            // Toggle flips each row in the range.
            ui_->MemberTable->selectionModel()->select(all, how | QItemSelectionModel::Rows);
        });
        a->setObjectName(QLatin1String(name));
    };
    add(tr("Select &All"), QKeySequence::SelectAll, "ActionSelectAll",
        QItemSelectionModel::ClearAndSelect);
    add(tr("&Deselect All"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), "ActionDeselectAll",
        QItemSelectionModel::Clear);
    add(tr("&Invert Selection"), QKeySequence(Qt::CTRL | Qt::Key_I), "ActionInvertSelection",
        QItemSelectionModel::Toggle);
}

void TBrowser::setUpRowMenu() {
    QAction* copyName = new QAction(tr("&Copy Name"), this);
    copyName->setObjectName(QStringLiteral("ActionCopyName"));
    connect(copyName, &QAction::triggered, this, [this] {
        QStringList chosen;
        for (const std::size_t row : selectedRows()) chosen << document_.members()[row].name;
        // The names go out as the archive has them, not as visibleName() would show them, one to a
        // line and in archive order.
        QGuiApplication::clipboard()->setText(chosen.join(QLatin1Char('\n')));
    });
    // Must come before the menu is filled, since it makes the preview and open actions that the
    // menu takes.
    setUpOpening();
    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("RowMenu"));
    rowMenu_->addActions({previewAction_, openAction_, openWithAction_});
    rowMenu_->setDefaultAction(openAction_);  // what a double click does
    rowMenu_->addSeparator();
    rowMenu_->addActions(
        {ui_->ActionExtractSelected, ui_->ActionRename, ui_->ActionReplace, ui_->ActionRemove});
    rowMenu_->addSeparator();
    rowMenu_->addAction(copyName);
    // A right click, or the Menu key with the menu at the current row.
    ui_->MemberTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->MemberTable, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // All but the last steps of this menu act on selected rows, so a click that leaves none
        // selected shows no menu.
        if (selectedRows().empty()) return;
        // A scroll area reports the position in its viewport's coordinates, so it is mapped from
        // the viewport; mapping from the table would be off by the header.
        rowMenu_->popup(ui_->MemberTable->viewport()->mapToGlobal(at));
    });
}

void TBrowser::setUpOpening() {
    const auto make = [this](const QString& text, const char* name, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    previewAction_ = make(tr("&Preview"), "ActionPreview", [this] { previewSelected(); });
    openAction_ = make(tr("&Open"), "ActionOpenMember", [this] { openSelected(false); });
    openWithAction_ = make(tr("Open &With…"), "ActionOpenWith", [this] { openSelected(true); });
    openAction_->setShortcuts({Qt::Key_Return, Qt::Key_Enter});
    // The filter field has Return and Enter as shortcuts too. With both limited to their own
    // widget, the key opens members in the table and jumps to the first row from the filter.
    openAction_->setShortcutContext(Qt::WidgetShortcut);
    ui_->MemberTable->addAction(openAction_);
    connect(ui_->MemberTable, &QAbstractItemView::doubleClicked, this,
            [this] { openSelected(false); });
    connect(opened_.get(), &browser::OpenedFiles::changed, this, &TBrowser::offerChange);
}

void TBrowser::showAbout() {
    QMessageBox box(QMessageBox::NoIcon, tr("About the Quillmere archive browser"),
                    tr("Quillmere archive browser %1").arg(QCoreApplication::applicationVersion()),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBrowserBox"));
    box.setIconPixmap(windowIcon().pixmap(48, 48));
    box.setInformativeText(
        tr("Looks inside VCT archives, previews their members, writes chosen "
           "ones out, and edits and saves them."));
    browser::widen(box);
    box.exec();
}

void TBrowser::setUpUndo() {
    QUndoStack& stack = document_.undoStack();
    redo_ = new QAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("&Redo"), this);
    redo_->setObjectName(QStringLiteral("ActionRedo"));
    // Both keys desktops use, whatever the platform theme says (qt6ct's has none).
    redo_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Redo goes before the present second entry, and so right after the first. In a menu with a
    // single entry value(1) is null and Redo is appended.
    ui_->MenuEdit->insertAction(ui_->MenuEdit->actions().value(1), redo_);
    connect(ui_->ActionUndo, &QAction::triggered, this, [this] {
        // A Refusal that tests true means the document did not take the step, and its text says
        // why.
        if (const browser::Refusal r = document_.undo())
            refuse(tr("Nothing is undone."), Texts::refusal(r));
    });
    connect(redo_, &QAction::triggered, this, [this] {
        if (const browser::Refusal r = document_.redo())
            refuse(tr("Nothing is redone."), Texts::refusal(r));
    });
    // Each says what it takes back or does again.
    connect(&stack, &QUndoStack::undoTextChanged, this, [this](const QString& text) {
        // The stack sends an empty text when there is nothing left to undo, and the plain label
        // returns.
        ui_->ActionUndo->setText(text.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(text));
    });
    connect(&stack, &QUndoStack::redoTextChanged, this, [this](const QString& text) {
        redo_->setText(text.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(text));
    });
}

// Members opened in other programs come back only while the browser shows their archive: the
// user decides whether to keep watching them.
bool TBrowser::mayStopWatching() {
    const QStringList names = opened_->watched();
    // With nothing watched there is nothing to lose, so no question is asked.
    if (names.isEmpty()) return true;
    QStringList shown;
    for (const QString& name : names) shown << browser::visibleName(name);
    QMessageBox box(QMessageBox::Warning, tr("Quillmere browser"),
                    (names.size() == 1 ? tr("%1 is open in another program.")
                                       : tr("%1 are open in other programs."))
                        .arg(shown.join(QStringLiteral(", "))),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("OpenElsewhereBox"));
    box.setInformativeText(
        tr("What is saved there from now on will not come back into the archive."));
    QPushButton* keep = box.addButton(tr("Keep Watching"), QMessageBox::RejectRole);
    QPushButton* close = box.addButton(tr("Close Anyway"), QMessageBox::AcceptRole);
    box.setDefaultButton(keep);
    // Esc or closing the box counts as Keep Watching, so only a deliberate press of the other
    // button lets the watching end.
    box.setEscapeButton(keep);
    browser::widen(box);
    box.exec();
    return box.clickedButton() == close;
}

// Returns true only when the archive has been loaded by the time it returns. When leave() does not
// answer Now, the load is in its hands through the function given to it, and the result here is
// false. The function holds a copy of the path because it may run after this call has ended.
bool TBrowser::openArchive(const QString& path) {
    if (busy() || !mayStopWatching()) return false;
    const Leaving leaving = saving_->leave([this, path] { load(path); });
    return leaving == Leaving::Now && load(path);
}

void TBrowser::openRecent(const QString& path) {
    if (busy() || !mayStopWatching()) return;
    const auto open = [this, path] {
        browser::OpenFailure failure;
        // These two errors mean the file or a directory on its way no longer exists, so its entry
        // leaves the recent list. After other failures, such as a lack of permission, the entry
        // stays, since the file may open another time.
        const int gone[] = {ENOENT, ENOTDIR};
        if (!load(path, &failure) && std::ranges::count(gone, failure.error.error) > 0)
            browser::LayoutMemory::forgetRecent(path);
    };
    // The same function runs either at once or later from leave(), so a vanished file is forgotten
    // on both paths.
    if (saving_->leave(open) == Leaving::Now) open();
}

// Opens the path without asking anything; callers settle watched members and unsaved changes
// first. On failure it shows the reason, fills `failed` if one was given, and returns false; on
// success `failed` is left untouched.
bool TBrowser::load(const QString& path, browser::OpenFailure* failed) {
    browser::OpenFailure failure;
    if (!document_.open(path, failure)) {
        refuse(tr("%1 cannot be opened.").arg(browser::visibleName(path)),
               failure.error ? Texts::fileError(failure.error) : tr("It is not a VCT archive."));
        if (failed) *failed = failure;
        return false;
    }
    browser::LayoutMemory::rememberRecent(document_.path());
    // The folder the button offered came from an extraction made before this archive was loaded.
    showInFolder_->withdraw();
    ui_->Preview->say(tr("Select a member to preview it."));
    // Files written for a drag from the previous archive must not be handed out for the same row
    // numbers in this one.
    ++revision_;
    ui_->MemberTable->scrollToTop();
    refresh();
    showCounts();
    showFindings();
    return true;
}

void TBrowser::chooseArchive() {
    const QString path =
        chooseFile(QStringLiteral("OpenArchiveDialog"), tr("Open an archive"), false);
    if (!path.isEmpty()) openArchive(path);
}

QString TBrowser::chooseFile(const QString& objectName, const QString& title, bool many,
                             QStringList* files) {
    QFileDialog dialog(this, title);
    dialog.setObjectName(objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // The object name also selects behaviour: the open dialog gets name filters, and the add
    // dialog starts in and remembers its own folder. Renaming a dialog therefore changes what it
    // does.
    if (objectName == QLatin1String("OpenArchiveDialog"))
        dialog.setNameFilters({tr("VCT files (*.vct)"), tr("All files (*)")});
    const bool adding = objectName == QLatin1String("AddFilesDialog");
    // The starting folder is the one last added from, if it still exists, else the open archive's
    // folder, else the dialog's own choice.
    const QString lastAdded = adding ? browser::LayoutMemory::addFolder() : QString();
    if (!lastAdded.isEmpty() && QFileInfo(lastAdded).isDir())
        dialog.setDirectory(lastAdded);
    else if (document_.isOpen())
        dialog.setDirectory(QFileInfo(document_.path()).absolutePath());
    // An empty result means the user cancelled, and `files` is then left as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    if (adding)
        browser::LayoutMemory::rememberAddFolder(
            QFileInfo(dialog.selectedFiles().front()).absolutePath());
    // With `many` the full choice goes out through `files`; the return value is only the first of
    // them and serves as a sign of success.
    if (files) *files = dialog.selectedFiles();
    return dialog.selectedFiles().front();
}

void TBrowser::refuse(const QString& what, const QString& why) {
    browser::refuse(this, what, why);
}

// Gives source rows, ready to index document_.members(), in ascending order whatever the table's
// sorting. If the first two view rows show members 7 and 3 and both are selected, the result is
// {3, 7}.
std::vector<std::size_t> TBrowser::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : ui_->MemberTable->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(filter_.mapToSource(index).row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A negative view row means no row and is passed on as -1; filter_ is asked only about rows that
// can exist.
int TBrowser::sourceRow(int viewRow) const {
    return viewRow < 0 ? -1 : filter_.mapToSource(filter_.index(viewRow, 0)).row();
}

int TBrowser::currentRow() const {
    const QModelIndex current = ui_->MemberTable->selectionModel()->currentIndex();
    return current.isValid() ? filter_.mapToSource(current).row() : -1;
}

void TBrowser::previewCurrent() {
    const int row = currentRow();
    // A row the table made current without selecting it (the focus came in, rows went) is not
    // one that Rename, Remove or Extract Selected would take; showing it would suggest they do.
    const QItemSelectionModel* selection = ui_->MemberTable->selectionModel();
    if (!document_.isOpen() || row < 0 ||
        !selection->isRowSelected(selection->currentIndex().row())) {
        ui_->Preview->say(tr("Select a member to preview it."));
        return;
    }
    const browser::Member& m = document_.members().at(static_cast<std::size_t>(row));
    // An unreadable member has no bytes within the archive to show, so it is caught before the
    // pane is asked to preview it.
    if (!m.readable) {
        ui_->Preview->say(tr("%1 cannot be read: its bytes lie outside the archive.")
                              .arg(browser::visibleName(m.name)));
        return;
    }
    ui_->Preview->preview(document_.archive(), m, document_.session().type(m));
}

void TBrowser::replaceSelected() {
    const std::vector<std::size_t> rows = selectedRows();
    // The action is enabled only for a single row, but the check also keeps front() and the single
    // file chosen below valid however this is called.
    if (rows.size() != 1) return;
    const QString file =
        chooseFile(QStringLiteral("ReplaceDialog"),
                   tr("Replace the bytes of %1")
                       .arg(browser::visibleName(document_.members()[rows.front()].name)),
                   false);
    if (file.isEmpty()) return;
    if (const browser::Refusal r = document_.replace(rows.front(), file))
        refuse(tr("The member's bytes are not replaced."), Texts::refusal(r));
}

void TBrowser::addFiles() {
    QStringList files;
    // The result only tells whether the user cancelled; the chosen files are in `files`.
    if (chooseFile(QStringLiteral("AddFilesDialog"), tr("Add files"), true, &files).isEmpty())
        return;
    addPlanned(files);
}

// Each file that can go in does; a name taken asks Replace or Skip, a name the archive cannot
// hold offers another; what is left out is said once.
void TBrowser::addPlanned(const QStringList& files) {
    if (!document_.isOpen()) return;
    const browser::AddQuestions ask{
        [this](const QString& name) { return browser::askClash(this, name); },
        [this](const QString& file, const browser::Refusal& why,
               std::function<browser::Refusal(const QString&)> check) {
            return browser::askOtherName(this, file, why, std::move(check));
        }};
    // All questions are asked while the plan is made, before the document changes, so cancelling
    // at any of them leaves the archive as it was.
    const browser::AddPlan plan = browser::planAdding(document_.session(), files, ask);
    if (plan.cancelled) return;
    // Taken before the files go in: new members are put at the end, so the old count is the first
    // new row. With 10 members and 3 added, rows 10 to 12 are selected.
    const std::size_t first = document_.members().size();
    const std::size_t count = plan.added.size();
    browser::Refusal r = document_.addPrepared(plan.added);
    for (const auto& [row, file] : plan.replaced)
        if (!r) r = document_.replace(row, file);
    if (r) return refuse(tr("No file is added."), Texts::refusal(r));
    selectRows(first, count);
    if (!plan.refused.isEmpty())
        refuse(count + plan.replaced.size() == 0 ? tr("No file is added.")
                                                 : tr("These files are not added:"),
               plan.refused.join(QLatin1Char('\n')));
}

// The rows added, selected and in view.
void TBrowser::selectRows(std::size_t first, std::size_t count) {
    // When files only replaced members, nothing was added and the present selection stays.
    if (count == 0) return;
    QItemSelection rows;
    for (std::size_t row = first; row < first + count; ++row) {
        // A new member that the filter hides maps to an invalid index and is left out; if all are
        // hidden, the selection ends up empty.
        const QModelIndex index = filter_.mapFromSource(model_.index(int(row), 0));
        if (index.isValid()) rows.select(index, index);
    }
    QItemSelectionModel* selection = ui_->MemberTable->selectionModel();
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.isEmpty()) {
        // The rows are selected before one becomes current, so the preview set off by the change
        // finds it selected. NoUpdate moves the current row without touching the selection.
        selection->setCurrentIndex(rows.first().topLeft(), QItemSelectionModel::NoUpdate);
        ui_->MemberTable->scrollTo(rows.first().topLeft());
    }
}

void TBrowser::renameSelected() {
    const std::vector<std::size_t> rows = selectedRows();
    if (rows.size() != 1) return;
    const std::size_t row = rows.front();
    const QString old = document_.members()[row].name;
    browser::RenameDialog dialog(
        old,
        [this, row, old](const QString& name) {
            // Receives the result of trying the name and is then dropped; only the Refusal matters
            // to the dialog. The actual change is made by rename() after the dialog is accepted.
            browser::Member renamed;
            // Its own name again is no clash with itself.
            return name == old ? browser::Refusal{}
                               : document_.session().renamed(row, name, renamed);
        },
        this);
    // Accepting the old name unchanged makes no edit.
    if (dialog.exec() != QDialog::Accepted || dialog.name() == old) return;
    if (const browser::Refusal r = document_.rename(row, dialog.name()))
        return refuse(tr("The member is not renamed."), Texts::refusal(r));
    // A name the filter does not take would make the row vanish without a word.
    if (!filter_.mapFromSource(model_.index(int(row), 0)).isValid())
        ui_->StatusBar->showMessage(
            tr("%1 is renamed %2, which the filter hides.")
                .arg(browser::visibleName(old), browser::visibleName(dialog.name())),
            10000);
}

void TBrowser::removeSelected() {
    const std::vector<std::size_t> rows = selectedRows();
    // The row shown first among those removed: the one after them takes its place.
    int shownFirst = -1;
    // Read before the removal, which takes the selected rows away. The selection comes in no set
    // order, so the smallest view row is searched for; selectedRows() would give source rows
    // instead.
    for (const QModelIndex& index : ui_->MemberTable->selectionModel()->selectedRows())
        if (shownFirst < 0 || index.row() < shownFirst) shownFirst = index.row();
    if (const browser::Refusal r = document_.remove(rows))
        return refuse(tr("Nothing is removed."), Texts::refusal(r));
    const int left = filter_.rowCount();
    if (shownFirst < 0 || left == 0) return;
    // If view rows 8 and 9 of ten are removed, eight are left, and min(8, 7) selects row 7, the
    // new last one.
    const QModelIndex next = filter_.index(std::min(shownFirst, left - 1), MemberModel::NameColumn);
    ui_->MemberTable->selectionModel()->setCurrentIndex(
        next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui_->MemberTable->scrollTo(next);
}

void TBrowser::previewSelected() {
    const std::vector<std::size_t> rows = selectedRows();
    // Preview shows one member at a time, so it does nothing for several rows.
    if (rows.size() != 1) return;
    // A pane dragged narrow gets its share back.
    const QList<int> sizes = ui_->Splitter->sizes();
    const int width = sizes.value(0) + sizes.value(1);
    // With 1000 to share, a preview narrower than 250 is set to 400; one at 250 or wider is left
    // as the user set it.
    if (sizes.value(1) < width / 4) ui_->Splitter->setSizes({width * 3 / 5, width * 2 / 5});
    const QModelIndex index = filter_.mapFromSource(model_.index(int(rows.front()), 0));
    QItemSelectionModel* selection = ui_->MemberTable->selectionModel();
    // Setting the row that is already current sends no currentRowChanged, so the preview is called
    // directly. In the other case the signal calls it.
    if (selection->currentIndex().row() == index.row())
        previewCurrent();
    else
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TBrowser::openSelected(bool choose) {
    const std::vector<std::size_t> rows = selectedRows();
    if (!document_.isOpen() || rows.empty() || busy()) return;
    // Left empty unless the user is to choose, and openRows() then finds a program for each member
    // by its own type.
    std::optional<browser::OpenWithDialog::Choice> choice;
    if (choose) {
        // Asked once: several textures go to the one editor chosen for them.
        const std::size_t first = rows.front();
        const QString name = browser::visibleName(document_.members()[first].name);
        // The offer is based on the type of the first selected member, and the program chosen is
        // used for all of them.
        choice = chooseProgram(
            rows.size() == 1 ? name : tr("%1 and %n more", "", int(rows.size() - 1)).arg(name),
            opened_->typeOf(first), false);
        if (!choice) return;
    }
    openRows({rows.begin(), rows.end()}, choice);
}

// Works through the queue one member at a time: each is written by a job, and the rest wait until
// that job has finished. A member that cannot be opened is reported or passed over and the next
// one follows, while stopping the job drops the whole queue.
void TBrowser::openRows(std::deque<std::size_t> rows,
                        const std::optional<browser::OpenWithDialog::Choice>& chosen) {
    if (rows.empty()) return;
    const std::size_t row = rows.front();
    rows.pop_front();
    const QString name = browser::visibleName(document_.members()[row].name);
    if (!document_.members()[row].readable) {
        refuse(tr("%1 cannot be opened.").arg(name), tr("Its bytes lie outside the archive."));
        return openRows(std::move(rows), chosen);
    }
    // Chosen before anything is written: a large member is written only to be opened.
    const QMimeType type = opened_->typeOf(row);
    // Holds for this row only. The rest of the queue is given `chosen`, so a program picked here
    // for one type is not used for a later member of another type.
    std::optional<browser::OpenWithDialog::Choice> choice = chosen;
    if (!choice && !browser::ApplicationIndex().defaultFor(type.name())) {
        choice = chooseProgram(name, type, true);
        if (!choice) return openRows(std::move(rows), chosen);
    }
    browser::OpenJob* job = opened_->write(row, tr("Preparing %1").arg(name));
    progress_->follow(job);
    connect(job, &browser::OpenJob::finished, this,
            [this, row, name, type, choice, rows, chosen](const browser::WrittenMember& written) {
                // The user stopped the writing, so neither this member nor those after it are
                // opened.
                if (written.stopped) return;
                startOpened(row, name, type, choice, written);
                openRows(rows, chosen);
            });
}

void TBrowser::startOpened(std::size_t row, const QString& name, const QMimeType& type,
                           const std::optional<browser::OpenWithDialog::Choice>& choice,
                           const browser::WrittenMember& written) {
    if (written.error) {
        refuse(tr("%1 cannot be opened.").arg(name),
               tr("It cannot be written to a file for another program: %1")
                   .arg(Texts::systemError(written.error)));
        return;
    }
    // Watching starts before the program does, so that even its first save is noticed.
    opened_->watch(row, written);
    // A chosen program is started with its own command; otherwise the default for the type is
    // used, with QDesktopServices::openUrl handed in as the way to open a file.
    const browser::Started started =
        choice ? browser::startChosen(written.path, choice->application, choice->command)
               : browser::startDefault(written.path, type.name(), QDesktopServices::openUrl);
    const QString failure = started.failure;
    if (!failure.isEmpty()) return refuse(tr("%1 cannot be opened.").arg(name), failure);
    // A program can start without an error and still end at once. That is learned only later, so
    // the message below may already be showing and is then cleared.
    browser::watchStart(
        started, this, [this, name, program = started.program](const QString& said) {
            ui_->StatusBar->clearMessage();  // it said the member is open
            refuse(tr("%1 cannot be opened.").arg(name),
                   tr("%1 ended as soon as it started, saying:\n%2").arg(program, said));
        });
    ui_->StatusBar->showMessage(
        tr("%1 is open in another program; what it saves there is offered back to the archive.")
            .arg(name),
        10000);
}

// Returns nothing when the user backs out, either of the box or of the dialog after it. With
// `sayNone` the box first explains that no application is registered for the type; without it the
// dialog comes straight away.
std::optional<browser::OpenWithDialog::Choice> TBrowser::chooseProgram(const QString& name,
                                                                       const QMimeType& type,
                                                                       bool sayNone) {
    if (sayNone) {
        QMessageBox box(QMessageBox::Warning, tr("Quillmere browser"),
                        tr("%1 cannot be opened: no application is registered for files of the "
                           "type %2.")
                            .arg(name, type.name()),
                        QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("NoApplicationBox"));
        box.setInformativeText(tr("Choose a program for it?"));
        QPushButton* chooser = box.addButton(tr("Open With…"), QMessageBox::AcceptRole);
        // Esc acts as Cancel, which gives up on this member.
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
        browser::widen(box);
        box.exec();
        if (box.clickedButton() != chooser) return std::nullopt;
    }
    return browser::OpenWithDialog::ask(name, type,
                                        browser::ApplicationIndex().forType(type.name()), this);
}

void TBrowser::offerChange(const browser::ChangedFile& change) {
    // Never over the work under way, which reads the members, nor over another question: asked
    // once that has ended or that question is answered.
    if (busy()) {
        // The connection ends after one call, and that call starts again from the top, so a new
        // job or an open question puts the offer off once more. `change` is copied because it is
        // used after this call has returned.
        connect(
            progress_, &browser::JobProgress::idle, this, [this, change] { offerChange(change); },
            Qt::SingleShotConnection);
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A dialog that ends sends finished and, later, destroyed. The shared flag lets only the
        // first of them bring the question back, so it is not asked twice.
        auto once = std::make_shared<bool>(false);
        const auto later = [this, change, once] {
            if (!std::exchange(*once, true))
                QMetaObject::invokeMethod(
                    this, [this, change] { offerChange(change); }, Qt::QueuedConnection);
        };
        // Covers modal widgets that are not dialogs and so have no finished signal. The offer is
        // queued, not made at once, so that the code that ran the modal widget can carry on first.
        connect(modal, &QObject::destroyed, this, later);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            connect(dialog, &QDialog::finished, this, later);
        return;
    }
    std::size_t row = 0;
    QString now;
    using Where = browser::OpenedFiles::Whereabouts;
    // Looked up only now, because the member may have been removed or renamed, or its archive
    // closed, while the question waited.
    const Where where = opened_->find(change.id, row, now);
    const QString archive = browser::visibleName(QFileInfo(document_.path()).fileName());
    bool put = false;
    if (where == Where::Present) {
        QMessageBox box(QMessageBox::Question, tr("Quillmere browser"),
                        tr("%1 was changed in another program.").arg(change.name),
                        QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("PutBackBox"));
        box.setInformativeText(tr("Put its new bytes (%1) into %2 in place of the member's? "
                                  "Undo takes them out again.")
                                   .arg(sizeText(change.size), archive));
        QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
        // Esc leaves the member as it is, although Enter replaces it.
        box.setEscapeButton(box.addButton(tr("Don't Replace"), QMessageBox::RejectRole));
        box.setDefaultButton(replace);
        browser::widen(box);
        box.exec();
        put = box.clickedButton() == replace;
    } else {
        const QString why = where == Where::Removed ? tr("The member was removed meanwhile.")
                            : where == Where::Renamed
                                ? tr("The member was renamed to %1 meanwhile.").arg(now)
                                : tr("Its archive is no longer open.");
        refuse(tr("%1 was changed in another program, but it cannot go back into the archive.")
                   .arg(change.name),
               why + QLatin1Char(' ') +
                   tr("The changed file stays at %1 until this window is closed.")
                       .arg(browser::visibleName(change.path)));
    }
    // Answered in every case, with `put` false when the user declined or the member has no place
    // to go back to.
    if (const browser::Refusal r = opened_->answer(change, put))
        refuse(tr("The member's bytes are not replaced."), Texts::refusal(r));
}

void TBrowser::extract(std::vector<browser::Member> members) {
    if (!document_.isOpen() || members.empty() || busy()) return;
    // A directory made for nothing would be left empty.
    if (std::none_of(members.begin(), members.end(),
                     [](const browser::Member& m) { return m.readable && m.nameAccepted; })) {
        QStringList names;
        for (const browser::Member& m : members) names << browser::visibleName(m.name);
        refuse(tr("Nothing is extracted: no chosen member can be read and written as a file."),
               names.join(QLatin1Char('\n')));
        return;
    }
    const std::optional<QString> dir = browser::ExtractDialog::ask(
        QString::fromStdString(vct::proposedOutputDir(document_.path().toStdString())),
        members.size(), this);
    // Cancelling the dialog ends here, before anything is written.
    if (!dir) return;
    // Read now, because the members are moved into the job further down.
    const std::size_t total = members.size();
    // Asked over the progress dialog, which blocks the window meanwhile.
    std::vector<std::int64_t> sizes;
    // The sizes are copied for the same reason: the question about an existing file looks them up
    // by the member's index while the job holds the members.
    for (const browser::Member& m : members) sizes.push_back(m.size);
    auto existing = browser::ExistingFiles::decider(
        this,
        [this](const browser::ExistingQuestion& question) {
            return browser::ExistingFiles::askInBox(progress_->questionParent(), question);
        },
        [sizes = std::move(sizes)](std::size_t index) { return sizes.at(index); });
    browser::ExtractJob* job = document_.extract(
        std::move(members), *dir, tr("Extracting into %1").arg(*dir), std::move(existing));
    progress_->follow(job);
    connect(job, &browser::ExtractJob::finished, this,
            [this, total, directory = *dir](const browser::ExtractOutcome& outcome) {
                reportExtraction(outcome, total, directory);
            });
}

void TBrowser::reportExtraction(const browser::ExtractOutcome& outcome, std::size_t total,
                                const QString& directory) {
    const std::size_t n = outcome.written;
    const std::size_t kept = outcome.skipped;
    const auto number = [](std::size_t n) { return Texts::number(std::int64_t(n)); };
    const QString written = number(n);
    // Members whose existing files were kept count as dealt with: stopped after 3 written and 2
    // kept of 10 reads "Stopped after 5 of 10 members."
    QString said =
        outcome.stopped
            ? tr("Stopped after %1 of %2 members.").arg(number(n + kept), number(total))
            : (n == 1 ? tr("Extracted 1 member.") : tr("Extracted %1 members.").arg(written));
    // The sentences are joined through a translatable pattern, since not every language puts a
    // space between them.
    if (outcome.rewritten > 0)
        said = tr("%1 %2", "one sentence, then the next")
                   .arg(said, outcome.rewritten == 1
                                  ? tr("1 later member replaced the file of an earlier one of "
                                       "the same name.")
                                  : tr("%1 later members replaced the files of earlier ones of "
                                       "the same name.")
                                        .arg(number(outcome.rewritten)));
    if (kept > 0)
        said =
            tr("%1 %2", "one sentence, then the next")
                .arg(said, kept == 1 ? tr("1 file already there was kept.")
                                     : tr("%1 files already there were kept.").arg(number(kept)));
    ui_->StatusBar->showMessage(said, 10000);
    // An extraction that left nothing there offers no folder, not even the last one's.
    if (n + kept == 0)
        showInFolder_->withdraw();
    else
        showInFolder_->offer(directory, outcome.files.size() == 1 && n + kept == 1
                                            ? outcome.files.front()
                                            : QString());
    // When the directory itself could not be made, no member was reached, so the count is left out
    // of the heading.
    if (outcome.failure && outcome.failure->stage == vct::Stage::CreateDirectory)
        refuse(tr("Nothing is extracted."), Texts::message(*outcome.failure));
    else if (outcome.failure)
        refuse(n == 1 ? tr("Extraction ended after 1 member.")
                      : tr("Extraction ended after %1 members.").arg(written),
               Texts::message(*outcome.failure));
    // May come as a second box after a failure: it lists members that were left out one by one,
    // not the error that ended the work.
    if (!outcome.refused.empty()) {
        QStringList lines;
        for (const vct::Message& m : outcome.refused) lines << Texts::message(m);
        const std::size_t left = outcome.refused.size();
        refuse(left == 1 ? tr("1 member was left out.")
                         : tr("%1 members were left out.").arg(Texts::number(std::int64_t(left))),
               lines.join(QLatin1Char('\n')));
    }
}

// Answers at once only if the files for exactly these rows and this state of the archive are
// already written. Otherwise it returns null, so no drag begins, and starts the writing; when that
// is done the table is told to drag again and this call finds the files.
QMimeData* TBrowser::dragData() {
    if (!document_.isOpen() || busy()) return nullptr;
    const std::vector<std::size_t> rows = selectedRows();
    if (dragged_.revision == revision_ && dragged_.rows == rows) {
        auto* mime = new QMimeData;
        mime->setUrls(dragged_.urls);
        return mime;
    }
    // Not this time: the drag starts once the files are written, if the button is still down.
    writeDragFiles(rows);
    return nullptr;
}

void TBrowser::writeDragFiles(const std::vector<std::size_t>& rows) {
    // Made at the first drag and kept for later ones until the window closes. If it cannot be
    // made, no drag follows.
    if (!dragRoot_) dragRoot_ = browser::DragDirectory::create(QDir::tempPath(), io_);
    if (!dragRoot_) return;
    // A directory per drag: a file manager may still be copying the last one's files.
    const QString dir = dragRoot_->path() + QLatin1Char('/') + QString::number(++drags_);
    // The mode keeps the files to the current user, since the temporary directory is usually
    // shared.
    if (io_.mkdir(QFile::encodeName(dir).constData(), 0700) != 0) return;
    std::vector<browser::Member> members;
    for (const std::size_t row : rows) members.push_back(document_.members()[row]);
    browser::ExtractJob* job =
        document_.extract(std::move(members), dir, tr("Preparing the dragged files"));
    progress_->follow(job);
    connect(job, &browser::ExtractJob::finished, this,
            [this, rows, revision = revision_](const browser::ExtractOutcome& outcome) {
                if (outcome.stopped || outcome.files.isEmpty()) return;
                // This is the number from when the job began, not the present one, so an edit made
                // meanwhile leaves the files marked as out of date.
                dragged_.revision = revision;
                dragged_.rows = rows;
                dragged_.urls.clear();
                for (const QString& file : outcome.files)
                    dragged_.urls << QUrl::fromLocalFile(file);
                // The button let go meanwhile: a drag now would drop wherever the next click is.
                if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || revision != revision_)
                    ui_->StatusBar->showMessage(
                        tr("The files are ready: drag the rows again to drop them."), 10000);
                else
                    QMetaObject::invokeMethod(ui_->MemberTable, &browser::MemberTable::dragSelected,
                                              Qt::QueuedConnection);
            });
}

void TBrowser::filesDropped(const QStringList& files, int viewRow) {
    if (busy()) return;  // the work under way reads the members as they stand
    // The drop is planned anew from the files and the row, so it does not depend on what was
    // worked out while the drag was under way.
    const browser::Drop drop = planDrop(files, viewRow);
    switch (drop.kind) {
        case browser::Drop::Kind::Open:
            // Asking about unsaved changes first would be for nothing.
            if (!browser::isArchive(files.front(), io_))
                return refuse(tr("%1 cannot be opened.").arg(browser::visibleName(files.front())),
                              tr("It is not a VCT archive."));
            openArchive(files.front());
            break;
        case browser::Drop::Kind::OpenOrAdd: {
            const browser::DropChoice choice = browser::askOpenOrAdd(this, files.front());
            if (choice == browser::DropChoice::Open) openArchive(files.front());
            if (choice == browser::DropChoice::Add) addPlanned(files);
            break;
        }
        case browser::Drop::Kind::Replace: {
            // The cast relies on Replace being planned only for a drop on a member; -1 would
            // become a huge index.
            const auto row = std::size_t(sourceRow(viewRow));
            const browser::DropChoice choice = browser::askReplaceOrAdd(
                this, browser::visibleName(document_.members()[row].name), files.front());
            if (choice == browser::DropChoice::Add) addPlanned(files);
            // Declining both choices changes nothing.
            if (choice != browser::DropChoice::Replace) break;
            if (const browser::Refusal r = document_.replace(row, files.front()))
                refuse(tr("The member's bytes are not replaced."), Texts::refusal(r));
            break;
        }
        case browser::Drop::Kind::Add:
            addPlanned(files);
            break;
        case browser::Drop::Kind::None:
            break;
    }
}

browser::Drop TBrowser::planDrop(const QStringList& files, int viewRow) const {
    const bool shown = document_.isOpen();
    // Without an archive the row is not looked up at all. The empty member name that follows from
    // -1 says that the drop is on no member.
    const int row = shown ? sourceRow(viewRow) : -1;
    const QString member =
        row < 0 ? QString() : browser::visibleName(document_.members()[std::size_t(row)].name);
    return browser::planDrop(files, member, shown,
                             [this](const QString& file) { return browser::isArchive(file, io_); });
}

// Drops outside the rows (the preview, the header, the status line, the grid) land here: they
// are on no member.
void TBrowser::dragEnterEvent(QDragEnterEvent* event) {
    const QStringList files =
        browser::droppedFiles(event->mimeData(), event->source(), ui_->MemberTable);
    // An event left unaccepted brings no drop, so the pointer shows that these files are of no use
    // here.
    if (planDrop(files, -1).kind == browser::Drop::Kind::None) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TBrowser::dropEvent(QDropEvent* event) {
    const QStringList files =
        browser::droppedFiles(event->mimeData(), event->source(), ui_->MemberTable);
    if (planDrop(files, -1).kind == browser::Drop::Kind::None) return;
    // Always a copy, whatever the source proposed: after a move, a file manager might delete its
    // files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    filesDropped(files, -1);
}

// One closing may pass through here several times. The event is ignored while a job winds down,
// when the user keeps watching members, and while unsaved changes are being settled; close() is
// called again once the job is idle or leave() runs its function. The cleaning up at the end
// happens only on the pass that gets through all three.
void TBrowser::closeEvent(QCloseEvent* event) {
    if (busy()) {
        // The step under way is finished first; the window closes once the job ended.
        if (!std::exchange(closeWhenIdle_, true))
            connect(
                progress_, &browser::JobProgress::idle, this,
                [this] {
                    // Lowered before close(), so that if the window stays open after all, a later
                    // closing during another job can wait again.
                    closeWhenIdle_ = false;
                    close();
                },
                Qt::SingleShotConnection);
        progress_->stop();
        event->ignore();
        return;
    }
    // With `leaving_` set, this pass was started by leave(), and the question about watched
    // members has been answered already.
    if (!leaving_ && !mayStopWatching()) {
        event->ignore();
        return;
    }
    if (!std::exchange(leaving_, false) && saving_->leave([this] {
            leaving_ = true;
            close();
        }) != Leaving::Now) {
        event->ignore();
        return;
    }
    // From here on the window is sure to close, so the layout is kept and the drag files and
    // watched members are given up.
    browser::LayoutMemory::remember(*this, *ui_->Splitter, *ui_->MemberTable);
    dragRoot_.reset();
    opened_->clear();
    QMainWindow::closeEvent(event);
}

// View ▸ toolbar, status line and preview on and off, and Reset Layout, after the two views.
void TBrowser::setUpViewMenu() {
    QMenu* view = findChild<QMenu*>(QStringLiteral("MenuView"));
    // The menu is looked up by name, and without it the entries are left out.
    if (!view) return;
    view->addSeparator();
    const auto toggle = [this, view](const QString& text, const char* name, QWidget* widget) {
        QAction* a = view->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        // Checked before the connection is made, so that setting the first state does not call
        // setVisible() on the widget.
        a->setChecked(true);
        connect(a, &QAction::toggled, widget, &QWidget::setVisible);
    };
    toggle(tr("&Toolbar"), "ActionShowToolbar", ui_->ToolBar);
    toggle(tr("&Status Line"), "ActionShowStatusLine", ui_->StatusBar);
    toggle(tr("&Preview"), "ActionShowPreview", ui_->Preview);
    view->addSeparator();
    QAction* reset = view->addAction(tr("&Reset Layout"), this, [this] {
        browser::LayoutMemory::forget();
        // Checking the actions, rather than showing the widgets directly, keeps the menu's marks
        // and the widgets in step.
        for (const char* name : {"ActionShowToolbar", "ActionShowStatusLine", "ActionShowPreview"})
            findChild<QAction*>(QLatin1String(name))->setChecked(true);
        const int table = ui_->MemberTable->fitColumns();
        const int total = ui_->Splitter->width() - ui_->Splitter->handleWidth();
        // The table gets what its columns need, but between three fifths and three quarters of the
        // width: of 1000, columns needing 400 get 600, 700 get 700 and 900 get 750.
        const int share = std::max(std::min(table, total * 3 / 4), total * 3 / 5);
        ui_->Splitter->setSizes({share, total - share});
    });
    reset->setObjectName(QStringLiteral("ActionResetLayout"));
}

// Where no archive is shown, the views' place holds the start page.
void TBrowser::showStartPage() {
    auto* views = findChild<QStackedWidget*>(QStringLiteral("MemberViews"));
    if (!views) return;
    // An empty path from the page stands for choosing a file in the dialog; any other is a recent
    // archive.
    start_ = new browser::StartPage(
        [this](const QString& path) { path.isEmpty() ? chooseArchive() : openRecent(path); },
        views);
    views->addWidget(start_);
}

// Sets the shown view, every action's state and the title from the document, the selection and
// busy(), so it may be called at any time after setup and any number of times.
void TBrowser::refresh() {
    const bool open = document_.isOpen();
    if (auto* views = start_ ? qobject_cast<QStackedWidget*>(start_->parentWidget()) : nullptr) {
        // The view is switched only on the way to or from the start page. While an archive stays
        // open, the table or grid the user picked is left alone.
        if (!open && views->currentWidget() != start_) {
            start_->refresh();
            views->setCurrentWidget(start_);
        } else if (open && views->currentWidget() == start_) {
            views->setCurrentWidget(ui_->MemberTable);
        }
    }
    const bool idle = !busy();
    // Zero without an archive, which is why the actions below that test `selected` need not test
    // `open` as well.
    const std::size_t selected = open ? selectedRows().size() : 0;
    ui_->ActionSave->setEnabled(open && idle && document_.modified());
    ui_->ActionSaveAs->setEnabled(open && idle);
    ui_->ActionUndo->setEnabled(open && idle && document_.undoStack().canUndo());
    redo_->setEnabled(open && idle && document_.undoStack().canRedo());
    ui_->ActionReplace->setEnabled(idle && selected == 1);
    ui_->ActionRename->setEnabled(idle && selected == 1);
    previewAction_->setEnabled(idle && selected == 1);
    for (QAction* a : {openAction_, openWithAction_}) a->setEnabled(idle && selected > 0);
    ui_->ActionRemove->setEnabled(idle && selected > 0);
    ui_->ActionAdd->setEnabled(open && idle);
    ui_->ActionExtractSelected->setEnabled(idle && selected > 0);
    ui_->ActionExtractAll->setEnabled(open && idle && !document_.members().empty());
    tools_->setEnabled(open && idle);
    reload_->setEnabled(open && idle);
    check_->setEnabled(open && idle);
    if (!open) {
        setWindowTitle(tr("Quillmere archive browser"));
        statusText_->setText(tr("Open an archive with File ▸ Open, or drop one here."));
        return;
    }
    // Qt replaces [*] with its mark for unsaved changes while setWindowModified() is true and
    // hides it otherwise.
    setWindowTitle(tr("%1[*] – Quillmere archive browser")
                       .arg(browser::visibleName(QFileInfo(document_.path()).fileName())));
    setWindowModified(document_.modified());
}

void TBrowser::showCounts() {
    // The status line is given source rows, the numbering of the document it reads.
    statusLine_->showCounts(selectedRows());
}

void TBrowser::showFindings() {
    statusLine_->showFindings();
}
