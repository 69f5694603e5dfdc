// The member table's view: rows dragged out become files, files dropped in become members.
#pragma once

#include <QStringList>
#include <QTableView>
#include <functional>

class QMimeData;

namespace browser {

class MemberTable : public QTableView {
    Q_OBJECT

public:
    explicit MemberTable(QWidget* parent = nullptr);

    // Makes the data of a drag of the selected rows; null refuses the drag.
    void setDragData(std::function<QMimeData*()> make) { dragData_ = std::move(make); }
    // What a drag of the selected rows carries; the caller owns it. Null when nothing can go.
    QMimeData* dragMimeData() const { return dragData_ ? dragData_() : nullptr; }
    // Drags the selected rows now, as a drag that the pointer started does.
    void dragSelected() { startDrag(Qt::CopyAction); }

    // Sizes the columns for the widest values they usually hold (a name of 23 bytes, edited, any
    // size and offset, a finding) and for their headers, in the table's font and locale. Returns
    // the width the table needs to show them all without scrolling sideways.
    int fitColumns();

    // Type-ahead finds a member by its name, whichever column has the focus.
    void keyboardSearch(const QString& search) override;

signals:
    // Local files dropped from elsewhere; `row` is the model row under the drop, or -1.
    void filesDropped(const QStringList& files, int row);

protected:
    // Home and End (with Ctrl too) go to the first and last member.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // The first Down or Up from no selection selects the current row; Ctrl+C copies the
    // selected members' names, one a line.
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void takeDrag(QDragMoveEvent* event);

    std::function<QMimeData*()> dragData_;
};

// The local files a drop carries, unless it comes from `self` or carries none.
QStringList droppedFiles(const QMimeData* mime, const QObject* source, const QObject* self);

}  // namespace browser
