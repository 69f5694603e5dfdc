#include "member_table.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <limits>

#include "member_model.h"
#include "member_type.h"
#include "texts.h"
#include "vct/vct_format.h"

namespace browser {

namespace {

// The widest names a member has, 23 bytes (19 of stem, the dot and 3 of extension): in capitals,
// and in double-byte characters.
const char* const WidestNames[] = {"BG_OPENING_SCENE_01.BMP", "キャラクター立ち絵1.TXT"};

}  // namespace

QStringList droppedFiles(const QMimeData* mime, const QObject* source, const QObject* self) {
    QStringList files;
    // Our own rows dropped back are files we just wrote into the drag directory.
    if (!mime || !mime->hasUrls() || (source && source == self)) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        const QString file = url.toLocalFile();
        if (!QFileInfo(file).isFile()) return {};
        files << file;
    }
    return files;
}

MemberTable::MemberTable(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setSortingEnabled(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setWordWrap(false);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // The corner button selects every row; Qt gives it no name of its own.
    if (auto* corner = findChild<QAbstractButton*>()) corner->setAccessibleName(tr("Select All"));
    // One row height for all: 8,191 rows are never measured one by one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // Tab leaves the table for the next control, as in every list of a desktop.
    setTabKeyNavigation(false);
}

QModelIndex MemberTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0) return QTableView::moveCursor(action, modifiers);
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : MemberModel::NameColumn;
    if (action == MoveHome) return model()->index(0, column, rootIndex());
    if (action == MoveEnd) return model()->index(rows - 1, column, rootIndex());
    return QTableView::moveCursor(action, modifiers);
}

void MemberTable::keyboardSearch(const QString& search) {
    const QModelIndex current = currentIndex();
    if (model() && current.isValid() && current.column() != MemberModel::NameColumn)
        selectionModel()->setCurrentIndex(
            model()->index(current.row(), MemberModel::NameColumn, rootIndex()),
            QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(search);
}

void MemberTable::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    if (arrow && event->modifiers() == Qt::NoModifier && model() && selectionModel() &&
        !selectionModel()->hasSelection() && model()->rowCount(rootIndex()) > 0) {
        // Nothing is selected yet: the row the arrow starts from is the one to select.
        const QModelIndex current = currentIndex();
        const QModelIndex first =
            current.isValid() ? current : model()->index(0, MemberModel::NameColumn, rootIndex());
        selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return event->accept();
    }
    // Ctrl moves only the focus frame in a Qt list; here it goes to the first or last member.
    const bool homeOrEnd = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    if (homeOrEnd && event->modifiers() == Qt::ControlModifier && selectionModel()) {
        const QModelIndex to =
            moveCursor(event->key() == Qt::Key_Home ? MoveHome : MoveEnd, Qt::NoModifier);
        if (to.isValid())
            selectionModel()->setCurrentIndex(
                to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(to);
        return event->accept();
    }
    if (event != QKeySequence::Copy || !selectionModel()) return QTableView::keyPressEvent(event);
    QStringList names;
    const QModelIndexList rows = selectionModel()->selectedRows(MemberModel::NameColumn);
    QModelIndexList ordered = rows;
    std::sort(ordered.begin(), ordered.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : ordered) names << index.data(Qt::DisplayRole).toString();
    if (!names.isEmpty()) QGuiApplication::clipboard()->setText(names.join(QLatin1Char('\n')));
    event->accept();
}

// Measured as the delegate measures a cell, from sample texts: fitting the columns to 8,191 rows
// would read them all.
int MemberTable::fitColumns() {
    QStyleOptionViewItem plain;
    initViewItemOption(&plain);
    plain.features |= QStyleOptionViewItem::HasDisplay;
    // An edited row is bold throughout, and its name has a mark before it. Bold is not always
    // the wider: a bold face may come from another family than the regular one.
    QStyleOptionViewItem bold = plain;
    bold.font.setBold(true);
    bold.fontMetrics = QFontMetrics(bold.font);
    const auto cell = [&](const QString& text, bool marked = false) {
        QStyleOptionViewItem edited = bold;
        edited.text = plain.text = text;
        if (marked) edited.features |= QStyleOptionViewItem::HasDecoration;
        const auto width = [this](const QStyleOptionViewItem& o) {
            return style()->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), this).width();
        };
        // A cell is drawn in its column's width less the grid line.
        return std::max(width(plain), width(edited)) + (showGrid() ? 1 : 0);
    };
    const QLocale locale;
    const QString number = locale.toString(qlonglong(std::numeric_limits<std::int32_t>::min()));
    std::array<int, MemberModel::ColumnCount> widths{};
    widths[MemberModel::IndexColumn] = cell(locale.toString(qulonglong(vct::MaxMembers)));
    for (const char* name : WidestNames)
        widths[MemberModel::NameColumn] =
            std::max(widths[MemberModel::NameColumn], cell(QString::fromUtf8(name), true));
    widths[MemberModel::SizeColumn] = widths[MemberModel::OffsetColumn] = cell(number);
    for (const auto type : {MemberType::Bmp, MemberType::Png, MemberType::Jpeg, MemberType::Wav,
                            MemberType::Ogg, MemberType::Text, MemberType::Other})
        widths[MemberModel::TypeColumn] =
            std::max(widths[MemberModel::TypeColumn], cell(typeName(type)));
    // Behind its icon; a second finding's "(+1)" may be cut, the tooltip names them all.
    using enum vct::Problem;
    for (const auto kind :
         {OutsideArchive, RefusedName, SameName, Overlap, NegativeSize, ReadFailed})
        widths[MemberModel::FindingsColumn] =
            std::max(widths[MemberModel::FindingsColumn], cell(Texts::findingLabel(kind), true));
    QHeaderView* header = horizontalHeader();
    int total = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < MemberModel::ColumnCount; ++c) {
        widths[c] = std::max({widths[c], header->sectionSizeHint(c), header->minimumSectionSize()});
        header->resizeSection(c, widths[c]);
        total += widths[c];
    }
    return total;
}

void MemberTable::startDrag(Qt::DropActions) {
    QMimeData* mime = dragMimeData();
    if (!mime) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Files from elsewhere are taken as a copy; anything else is refused.
void MemberTable::takeDrag(QDragMoveEvent* event) {
    if (droppedFiles(event->mimeData(), event->source(), this).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MemberTable::dragEnterEvent(QDragEnterEvent* event) {
    takeDrag(event);
}

void MemberTable::dragMoveEvent(QDragMoveEvent* event) {
    takeDrag(event);
}

void MemberTable::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData(), event->source(), this);
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(files, at.isValid() ? at.row() : -1);
}

}  // namespace browser
