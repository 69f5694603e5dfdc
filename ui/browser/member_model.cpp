/*
 * Shows the open session's members as a table and filters and sorts it for the view. MemberModel
 * holds no copy of the rows: it reads them from the session on each request and passes the
 * document's change signals on as model signals. MemberFilter sits on top, ordering by the values
 * given under SortRole and matching names against a pattern.
 */
#include "member_model.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <algorithm>

#include "texts.h"

namespace browser {

// Gives 0 without findings, 2 if at least one is a failure and 1 otherwise; both the icon and the
// order of the findings column rest on it.
int severityRank(const std::vector<vct::Finding>& findings) {
    int rank = 0;
    for (const vct::Finding& f : findings)
        rank = std::max(rank, vct::severityOf(f.kind) == vct::Severity::Failure ? 2 : 1);
    return rank;
}

MemberModel::MemberModel(QObject* parent)
    : QAbstractTableModel(parent),
      failureIcon_(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical)),
      warningIcon_(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)) {}

void MemberModel::setDocument(const Document* document) {
    // The reset encloses the change of document, so views drop their old indexes before rows come
    // from the new one.
    beginResetModel();
    document_ = document;
    // The document's signals come in pairs around a change. Qt requires the begin call while the
    // old rows still stand and the end call once the new ones do, so each signal of a pair maps to
    // its own half.
    connect(document, &Document::aboutToReset, this, [this] { beginResetModel(); });
    connect(document, &Document::reset, this, [this] { endResetModel(); });
    connect(document, &Document::aboutToInsert, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(document, &Document::inserted, this, [this] { endInsertRows(); });
    connect(document, &Document::aboutToRemove, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(document, &Document::removed, this, [this] { endRemoveRows(); });
    connect(document, &Document::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        // Findings of other rows may name it.
        emit dataChanged(index(0, FindingsColumn), index(rowCount() - 1, FindingsColumn));
    });
    endResetModel();
}

// Null before a document is set and while it is not open. rowCount, data and flags check this
// first; display, sortKey and the tip methods use it unchecked and rely on data having done so.
const Session* MemberModel::session() const {
    return document_ && document_->isOpen() ? &document_->session() : nullptr;
}

int MemberModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    if (parent.isValid() || !session()) return 0;
    return static_cast<int>(session()->members().size());
}

int MemberModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MemberModel::display(const Member& m, int row, int column) const {
    const QLocale locale;
    switch (column) {
        case IndexColumn:
            // Its number in the directory as opened, as the check and the command line count;
            // an added member has none until it is saved.
            return m.added() ? QVariant() : QVariant(locale.toString(qulonglong(m.original + 1)));
        case NameColumn:
            return visibleName(m.name);
        case SizeColumn:
            return locale.toString(static_cast<qlonglong>(m.size));
        case OffsetColumn:
            // A member whose bytes come from a file has no place in the archive to show.
            return m.file.empty() ? QVariant(locale.toString(m.offset)) : QVariant();
        case TypeColumn:
            return m.readable ? typeName(session()->type(m)) : QString();
        case FindingsColumn: {
            const std::vector<vct::Finding> f = session()->findings(static_cast<std::size_t>(row));
            if (f.empty()) return {};
            // Of several findings equally severe, max_element takes the first. Three findings show
            // the label of the worst followed by "(+2)".
            const auto worst = std::max_element(f.begin(), f.end(), [](auto& a, auto& b) {
                return vct::severityOf(a.kind) < vct::severityOf(b.kind);
            });
            const QString label = Texts::findingLabel(worst->kind);
            return f.size() == 1
                       ? label
                       : tr("%1 (+%2)").arg(label, Texts::number(std::int64_t(f.size() - 1)));
        }
    }
    return {};
}

// Returns plain values instead of the displayed text, since as text "1,000" would sort before
// "200". The index column sorts by row, which gives added members a place although they show no
// number.
QVariant MemberModel::sortKey(const Member& m, int row, int column) const {
    switch (column) {
        case IndexColumn:
            return row;
        case NameColumn:
            return m.name;
        case SizeColumn:
            return static_cast<qlonglong>(m.size);
        case OffsetColumn:
            // Members without an offset come before one at offset 0 in ascending order; -1 does
            // the same for unreadable members in the type column.
            return m.file.empty() ? static_cast<qlonglong>(m.offset) : -1LL;
        case TypeColumn:
            return m.readable ? static_cast<int>(session()->type(m)) : -1;
        case FindingsColumn:
            return severityRank(session()->findings(static_cast<std::size_t>(row)));
    }
    return {};
}

QVariant MemberModel::findingsTip(int row) const {
    QStringList lines;
    // One line per finding; an empty list gives no tip at all rather than an empty one.
    for (const vct::Finding& f : session()->findings(static_cast<std::size_t>(row)))
        lines << Texts::finding(f, *session());
    return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
}

QVariant MemberModel::editTip(const Member& m) const {
    QStringList lines;
    const QString file = QString::fromStdString(m.file);
    if (m.added()) lines << tr("Added from %1").arg(file);
    if (m.replaced()) lines << tr("Bytes replaced by %1").arg(file);
    // Tested apart from the lines above, so a member both replaced and renamed gets two lines. The
    // old name is found by the member's original index, which must lie within the report's names,
    // as at throws otherwise.
    if (m.renamed) {
        lines << tr("Renamed from %1")
                     .arg(visibleName(QString::fromStdString(
                         session()->archive()->report.names.at(m.original))));
    }
    return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
}

QVariant MemberModel::data(const QModelIndex& index, int role) const {
    // The helpers called below count on this check for the session they read.
    if (!session() || !index.isValid()) return {};
    const int row = index.row();
    const Member& m = session()->members().at(static_cast<std::size_t>(row));
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return display(m, row, column);
        case SortRole:
            return sortKey(m, row, column);
        case EditedRole:
            return m.edited();
        case ReadableRole:
            return m.readable;
        case Qt::TextAlignmentRole:
            if (column == IndexColumn || column == SizeColumn || column == OffsetColumn)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case Qt::DecorationRole:
            if (column == FindingsColumn) {
                const int rank = severityRank(session()->findings(static_cast<std::size_t>(row)));
                // Rank 0 leaves the cell without an icon.
                if (rank) return rank == 2 ? failureIcon_ : warningIcon_;
            }
            if (column == NameColumn) {
                // The type is asked only of a readable member; others get the icon for Other.
                const TypeKind kind = m.readable ? kindOf(session()->type(m)) : TypeKind::Other;
                return typeIcons_.of(kind, m.edited());
            }
            return {};
        case Qt::ToolTipRole:
            if (column == FindingsColumn) return findingsTip(row);
            if (column == NameColumn) return editTip(m);
            return {};
        case Qt::FontRole:
            // Does not look at the column, so the whole row of an edited member turns bold.
            if (m.edited()) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
    }
    return {};
}

QVariant MemberModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case IndexColumn:
            return tr("#");
        case NameColumn:
            return tr("Name");
        case SizeColumn:
            return tr("Size");
        case OffsetColumn:
            return tr("Offset");
        case TypeColumn:
            return tr("Type");
        case FindingsColumn:
            return tr("Findings");
    }
    return {};
}

Qt::ItemFlags MemberModel::flags(const QModelIndex& index) const {
    // An invalid index is the empty space around the rows; files can be dropped there too, even in
    // an empty table.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    // An unreadable member can be selected but not dragged out.
    if (session() && session()->members().at(static_cast<std::size_t>(index.row())).readable)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

Qt::DropActions MemberModel::supportedDropActions() const {
    return Qt::CopyAction;
}

MemberFilter::MemberFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    // The proxy compares the values from sortKey; ignoring case matters only for names, the one
    // text among them.
    setSortRole(MemberModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
}

void MemberFilter::setPattern(const QString& pattern) {
    std::string text = pattern.toStdString();
    // Any of *, ? or [ makes the text a pattern, passed on as typed. Plain text is wrapped
    // instead: "wav" becomes "*wav*", and in "a\b" the backslash is doubled so that it stands for
    // itself.
    if (!pattern.contains(QRegularExpression(QStringLiteral("[*?\\[]")))) {
        // Plain text may stand anywhere in the name, taken as it stands.
        std::string escaped = "*";
        for (const char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        text = escaped + "*";
    }
    // No pattern at all lets filterAcceptsRow accept each row without fetching its name.
    if (pattern.isEmpty())
        pattern_.reset();
    else
        pattern_.emplace(text);
    // Has the proxy test the rows again; without it the view would keep the result of the previous
    // pattern.
    invalidateFilter();
}

bool MemberFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!pattern_) return true;
    const QModelIndex name = sourceModel()->index(sourceRow, MemberModel::NameColumn, sourceParent);
    // The name itself, not the symbols its control characters are shown as.
    return pattern_->matches(name.data(MemberModel::SortRole).toString().toStdString());
}

}  // namespace browser
