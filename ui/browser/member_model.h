// The member table over a session, and the filter and sort in front of it.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <optional>
#include <vector>

#include "document.h"
#include "session.h"
#include "type_icons.h"
#include "vct/name_pattern.h"

namespace browser {

// 0 for no findings, 1 for warnings only, 2 when one of them is a failure.
int severityRank(const std::vector<vct::Finding>& findings);

class MemberModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { IndexColumn, NameColumn, SizeColumn, OffsetColumn, TypeColumn, FindingsColumn };
    enum Role {
        SortRole = Qt::UserRole + 1,
        EditedRole,    // bool: replaced, added or renamed
        ReadableRole,  // bool: its bytes can be read
    };
    static constexpr int ColumnCount = 6;

    explicit MemberModel(QObject* parent = nullptr);

    // The model follows `document` from now on, row by row.
    void setDocument(const Document* document);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;

private:
    QVariant display(const Member& m, int row, int column) const;
    QVariant sortKey(const Member& m, int row, int column) const;
    QVariant findingsTip(int row) const;
    QVariant editTip(const Member& m) const;
    const Session* session() const;  // null while nothing is open

    const Document* document_ = nullptr;
    QIcon failureIcon_, warningIcon_;
    TypeIcons typeIcons_;  // of the name column; an edited row's carries the edit mark
};

// Shows the rows whose name holds the text, or matches it as a shell wildcard when it has *, ?
// or [, in any letter case, as `quillmere-cli --only` matches.
class MemberFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit MemberFilter(QObject* parent = nullptr);
    void setPattern(const QString& pattern);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::optional<vct::NamePattern> pattern_;
};

}  // namespace browser
