/*
 * Shows how two archives differ, as a table that can be filtered, with the chosen member previewed
 * from both sides. The constructor builds the widgets, opens a session on each archive for the
 * previews and starts the comparison on a background thread. When that ends, present() stores the
 * differences and fills the table. From then on row N of the table stands for entry N of
 * `differences_`, and both the filter and the previews depend on that, so rows are hidden but not
 * sorted or removed.
 */
#include "compare_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "preview_pane.h"
#include "session.h"
#include "texts.h"
#include "vct/name_pattern.h"

namespace browser {

namespace {

// The order must match the header labels set in the constructor.
enum Column { KindColumn, NameColumn, OldSizeColumn, NewSizeColumn };

QString kindText(vct::Change kind) {
    switch (kind) {
        case vct::Change::Header:
            return CompareDialog::tr("header changed");
        case vct::Change::Added:
            return CompareDialog::tr("added");
        case vct::Change::Removed:
            return CompareDialog::tr("removed");
        case vct::Change::Changed:
            return CompareDialog::tr("changed");
        case vct::Change::Renamed:
            return CompareDialog::tr("renamed");
        case vct::Change::Moved:
            return CompareDialog::tr("moved");
        case vct::Change::NameField:
            return CompareDialog::tr("name field changed");
        case vct::Change::Outside:
            return CompareDialog::tr("bytes outside members changed");
    }
    return {};
}

// A change of header or of bytes outside members concerns the archive as a whole, so such a row
// has no sizes and no member to preview.
bool hasMember(vct::Change kind) {
    return kind != vct::Change::Header && kind != vct::Change::Outside;
}

// The row of the member extraction leaves under `name`: of several, the last.
const Member* memberNamed(const Session* session, const QString& name) {
    // An empty name finds nothing, which previewRow uses on purpose for the side that lacks the
    // member. The pointer returned points into the session's own list, so it is good only while
    // that session lives.
    if (!session || name.isEmpty()) return nullptr;
    const std::vector<Member>& members = session->members();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    // Leaving out the editable flag makes the cells read-only.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

CompareDialog::CompareDialog(const QString& older, const QString& newer, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CompareDialog"));
    setWindowTitle(tr("Compare %1 with %2")
                       .arg(visibleName(QFileInfo(newer).fileName()),
                            visibleName(QFileInfo(older).fileName())));
    pool_.setMaxThreadCount(1);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(tr("Comparing…"));
    summary_->setObjectName(QStringLiteral("CompareSummary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    auto* filters = new QHBoxLayout;
    kinds_ = new QComboBox;
    kinds_->setObjectName(QStringLiteral("CompareKinds"));
    kinds_->setAccessibleName(tr("Differences shown"));
    // The value -1 stands for no filter by kind. Changes of header, of a name field or outside
    // members have no choice of their own and show only under this one.
    kinds_->addItem(tr("Every difference"), -1);
    for (const vct::Change kind : {vct::Change::Added, vct::Change::Removed, vct::Change::Changed,
                                   vct::Change::Renamed, vct::Change::Moved})
        kinds_->addItem(kindText(kind), static_cast<int>(kind));
    names_ = new QLineEdit;
    names_->setObjectName(QStringLiteral("CompareFilter"));
    names_->setAccessibleName(tr("Filter by name"));
    names_->setPlaceholderText(tr("Filter by name: part of it, or a wildcard such as *.TXT"));
    filters->addWidget(kinds_);
    filters->addWidget(names_, 1);
    layout->addLayout(filters);
    auto* split = new QSplitter(Qt::Vertical);
    table_ = new QTableWidget(0, 4);
    table_->setObjectName(QStringLiteral("CompareTable"));
    table_->setAccessibleName(tr("Differences"));
    table_->setHorizontalHeaderLabels({tr("Difference"), tr("Name"), tr("Before"), tr("After")});
    table_->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab moves on to the next widget instead of stepping through the cells.
    table_->setTabKeyNavigation(false);
    split->addWidget(table_);
    auto* panes = new QSplitter(Qt::Horizontal);
    oldPane_ = new PreviewPane;
    oldPane_->setObjectName(QStringLiteral("ComparePreviewBefore"));
    newPane_ = new PreviewPane;
    newPane_->setObjectName(QStringLiteral("ComparePreviewAfter"));
    panes->addWidget(oldPane_);
    panes->addWidget(newPane_);
    split->addWidget(panes);
    layout->addWidget(split, 1);
    resize(900, 640);
    // Connected after the choices are added, since adding the first one already changes the
    // current index.
    connect(kinds_, &QComboBox::currentIndexChanged, this, &CompareDialog::filter);
    connect(names_, &QLineEdit::textChanged, this, &CompareDialog::filter);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &CompareDialog::previewRow);
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this,
            [this] { present(watcher_.result()); });
    // The sessions give the previews their members; both are opened here, where the panes live.
    OpenFailure failure;
    // A failure is not reported from here, because compare() reads both files itself and its
    // problem is what the summary shows.
    older_ = Session::open(older, failure);
    newer_ = Session::open(newer, failure);
    // The worker gets copies of the paths and touches neither the widgets nor the sessions, which
    // stay with the window thread. The finished signal is connected earlier, so a quick result is
    // not missed.
    watcher_.setFuture(QtConcurrent::run(&pool_, &CompareDialog::compare, older, newer));
}

CompareDialog::~CompareDialog() {
    // Closing the dialog during a comparison waits for it to end, as it cannot be cancelled.
    watcher_.waitForFinished();
}

CompareDialog::Outcome CompareDialog::compare(const QString& older, const QString& newer) {
    vct::ArchiveImage a, b;
    // The older archive is read first and the first problem ends the work, so if neither can be
    // read only the older one's problem is reported.
    for (auto [path, image] : {std::pair{&older, &a}, std::pair{&newer, &b}}) {
        const vct::ImageResult r = vct::readImage(QFile::encodeName(*path).toStdString(), *image);
        if (r.problem != vct::Problem::None) return {QString::fromStdString(vct::describe(r)), {}};
    }
    return {{}, vct::compare(a, b)};
}

void CompareDialog::present(const Outcome& outcome) {
    // Set before either path emits compared(), so a listener already finds the dialog ready,
    // whether or not the comparison worked.
    ready_ = true;
    if (!outcome.problem.isEmpty()) {
        summary_->setText(tr("They cannot be compared: %1").arg(outcome.problem));
        emit compared();
        return;
    }
    differences_ = outcome.differences;
    summary_->setText(
        differences_.empty() ? tr("The two archives are the same, byte for byte.")
        : differences_.size() == 1
            ? tr("One difference.")
            : tr("%1 differences.").arg(Texts::number(std::int64_t(differences_.size()))));
    table_->setRowCount(int(differences_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const vct::Difference& d = differences_[std::size_t(row)];
        const QString name = QString::fromStdString(d.name);
        const QString shown =
            d.kind == vct::Change::Renamed
                ? tr("%1 (was %2)")
                      .arg(visibleName(name), visibleName(QString::fromStdString(d.oldName)))
                : visibleName(name);
        const bool sizes = hasMember(d.kind);
        table_->setItem(row, KindColumn, cell(kindText(d.kind)));
        table_->setItem(row, NameColumn, cell(shown));
        // An added member has no size before and a removed one none after. Those cells stay blank,
        // since 0 would read as an empty member.
        table_->setItem(
            row, OldSizeColumn,
            cell(sizes && d.kind != vct::Change::Added ? Texts::number(d.oldSize) : QString(),
                 Qt::AlignRight));
        table_->setItem(
            row, NewSizeColumn,
            cell(sizes && d.kind != vct::Change::Removed ? Texts::number(d.newSize) : QString(),
                 Qt::AlignRight));
    }
    table_->resizeColumnToContents(KindColumn);
    // The filter can be used while the comparison runs, so what was chosen or typed by then is
    // applied to the new rows.
    filter();
    emit compared();
}

void CompareDialog::filter() {
    const int kind = kinds_->currentData().toInt();
    const QString text = names_->text().trimmed();
    // Any of these characters makes the whole text a pattern. Without them it matches anywhere in
    // the name, whatever the case: "se0" finds SE003.WAV.
    const bool wildcard = text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')) ||
                          text.contains(QLatin1Char('['));
    const vct::NamePattern pattern(text.toStdString());
    for (int row = 0; row < table_->rowCount(); ++row) {
        const vct::Difference& d = differences_[std::size_t(row)];
        // A renamed member is matched by its new name only, although its row shows the old one as
        // well.
        const QString name = QString::fromStdString(d.name);
        const bool kindFits = kind < 0 || static_cast<int>(d.kind) == kind;
        const bool nameFits =
            text.isEmpty() ||
            (wildcard ? pattern.matches(d.name) : name.contains(text, Qt::CaseInsensitive));
        // Both conditions must hold. Hiding a row keeps its number, so its index into
        // `differences_` stays right.
        table_->setRowHidden(row, !(kindFits && nameFits));
    }
}

void CompareDialog::previewRow() {
    const QList<QTableWidgetItem*> chosen = table_->selectedItems();
    // With the selection cleared, the panes keep what they last showed.
    if (chosen.isEmpty()) return;
    const vct::Difference& d = differences_[std::size_t(chosen.front()->row())];
    const QString name = QString::fromStdString(d.name);
    // Only a rename has a separate old name; for the other kinds both sides are looked up under
    // the same one.
    const QString oldName =
        d.kind == vct::Change::Renamed ? QString::fromStdString(d.oldName) : name;
    const auto show = [](PreviewPane* pane, const Session* session, const QString& member,
                         const QString& missing) {
        if (const Member* m = memberNamed(session, member))
            pane->preview(session->archive(), *m, session->type(*m));
        else
            pane->say(missing);
    };
    // With no member to show, both panes name the kind of change instead.
    if (!hasMember(d.kind)) {
        oldPane_->say(kindText(d.kind));
        newPane_->say(kindText(d.kind));
        return;
    }
    // The empty name for an added member makes the lookup fail on purpose, so the pane shows the
    // "not in" text. The newer side does the same for a removed one.
    show(oldPane_, older_.get(), d.kind == vct::Change::Added ? QString() : oldName,
         tr("Not in the archive compared with."));
    show(newPane_, newer_.get(), d.kind == vct::Change::Removed ? QString() : name,
         tr("Not in this archive."));
}

}  // namespace browser
