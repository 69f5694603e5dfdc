/*
 * Works out what dropped files would do and paints that over the view during the drag. DropHint
 * filters the viewport's events: each drag movement goes to hover, which asks the plan given to
 * the constructor when files or row have changed, then places or hides the overlay. Leaving or
 * dropping resets this state. Events are passed on, so the view itself handles the drop.
 */
#include "drop_hint.h"

#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include "member_table.h"
#include "session.h"

namespace browser {

// The order of the tests decides: a single archive dropped on a member replaces that member and is
// not opened, while two files on a member are added. Without an archive shown, several files give
// no action.
Drop planDrop(const QStringList& files, const QString& member, bool archiveShown,
              const std::function<bool(const QString&)>& isArchive) {
    if (files.isEmpty()) return {};
    const QString first = visibleName(QFileInfo(files.front()).fileName());
    const Drop open{Drop::Kind::Open, DropHint::tr("Open %1").arg(first)};
    if (!archiveShown) return files.size() == 1 ? open : Drop{};
    if (files.size() == 1 && !member.isEmpty())
        return {Drop::Kind::Replace, DropHint::tr("Replace %1").arg(member)};
    if (files.size() == 1 && isArchive(files.front())) return open;
    return {Drop::Kind::Add, files.size() == 1 ? DropHint::tr("Add %1").arg(first)
                                               : DropHint::tr("Add %1 Files").arg(files.size())};
}

bool confirmReplace(QWidget* parent, const QString& member, const QString& file) {
    // The two-argument arg() fills both places in one pass, so a %2 inside a member's name is left
    // as it is.
    QMessageBox box(QMessageBox::Question, DropHint::tr("Quillmere browser"),
                    DropHint::tr("Replace the bytes of %1 with %2?")
                        .arg(member, visibleName(QFileInfo(file).fileName())),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ReplaceDroppedBox"));
    box.setInformativeText(DropHint::tr("Edit ▸ Undo puts them back."));
    QPushButton* replace = box.addButton(DropHint::tr("Replace"), QMessageBox::AcceptRole);
    box.setEscapeButton(box.addButton(DropHint::tr("Cancel"), QMessageBox::RejectRole));
    box.setDefaultButton(replace);
    box.exec();
    return box.clickedButton() == replace;
}

// Drawn over the rows: a frame around the row a drop would replace, the text by the pointer.
class DropHint::Overlay : public QWidget {
public:
    explicit Overlay(QWidget* viewport) : QWidget(viewport) {
        setObjectName(QStringLiteral("DropHint"));
        // The pointer keeps hitting the viewport below, where the filter listens, and the rows
        // show through because no background is painted.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void showAt(const QString& text, QPoint at, QRect row) {
        text_ = text;
        at_ = at;
        row_ = row;
        // Fitted to the viewport each time, so it follows a resize and can use the viewport's
        // coordinates for the pointer and the row unchanged.
        setGeometry(parentWidget()->rect());
        show();
        raise();
        update();
    }
    QString text() const { return isVisible() ? text_ : QString(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        if (row_.isValid()) {
            p.setPen(QPen(pal.color(QPalette::Highlight), 2));
            // The pen is 2 wide and centred on the outline, so the rectangle is pulled in to keep
            // it inside the row: for a row 300 wide the side lines run at 1 and 298.
            p.drawRect(row_.adjusted(1, 1, -2, -2));
        }
        const QFontMetrics m(font());
        const int pad = m.height() / 4 + 2;
        QRect bubble(0, 0, m.horizontalAdvance(text_) + 2 * pad, m.height() + 2 * pad);
        // Below and right of the pointer, kept inside the rows.
        bubble.moveTopLeft(at_ + QPoint(16, 16));
        // A bubble wider than the rows keeps its left edge in view and loses its end: 250 wide in
        // 200, its right edge goes to 250 and its left to 1.
        if (bubble.right() > width()) bubble.moveRight(std::max(width() - 1, bubble.width()));
        // Near the lower edge the bubble goes above the pointer instead.
        if (bubble.bottom() > height()) bubble.moveBottom(at_.y() - 4);
        p.setPen(pal.color(QPalette::ToolTipText));
        p.setBrush(pal.color(QPalette::ToolTipBase));
        p.drawRect(bubble.adjusted(0, 0, -1, -1));
        p.drawText(bubble, Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QPoint at_;
    QRect row_;
};

// The viewport owns the overlay as its child and may delete it before this object goes; the
// QPointer then turns null, which is why its users test it.
DropHint::DropHint(QAbstractItemView* view, Plan plan)
    : QObject(view), view_(view), plan_(std::move(plan)), overlay_(new Overlay(view->viewport())) {
    view->viewport()->installEventFilter(this);
}

DropHint::~DropHint() = default;

QString DropHint::shown() const {
    return overlay_ ? overlay_->text() : QString();
}

bool DropHint::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
        const auto* drag = static_cast<QDragMoveEvent*>(event);
        hover(droppedFiles(drag->mimeData(), drag->source(), view_), drag->position().toPoint());
    } else if (type == QEvent::DragLeave || type == QEvent::Drop) {
        files_.clear();
        // hover yields -1 or a real row, so -2 matches neither and the next drag asks the plan
        // afresh.
        row_ = -2;
        if (overlay_) overlay_->hide();
    }
    return false;
}

void DropHint::hover(const QStringList& files, QPoint at) {
    const QModelIndex index = view_->indexAt(at);
    const int row = index.isValid() ? index.row() : -1;
    if (files != files_ || row != row_) {
        files_ = files;
        row_ = row;
        drop_ = files.isEmpty() ? Drop{} : plan_(files, row);
    }
    if (!overlay_) return;
    if (drop_.kind == Drop::Kind::None) {
        overlay_->hide();
        return;
    }
    QRect frame;
    if (drop_.kind == Drop::Kind::Replace) {
        const QRect cell = view_->visualRect(index);
        frame = QRect(0, cell.top(), view_->viewport()->width(), cell.height());
    }
    // Also called when the plan is unchanged, so that the text follows the pointer.
    overlay_->showAt(drop_.text, at, frame);
}

}  // namespace browser
