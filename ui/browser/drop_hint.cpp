/*
 * Works out what dropped files would do, shows that as a hint while the drag hovers, and asks the
 * user where a drop could mean two things. An event filter on the view's viewport sends drag moves
 * to hover, which asks the plan about the files and row and passes its text to an overlay painted
 * above the rows. The last files, row and answer are kept between moves, and the files and row are
 * forgotten once the drag leaves or drops.
 */
#include "drop_hint.h"

#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <utility>
#include <vector>

#include "member_table.h"
#include "session.h"

namespace browser {

// The first case that fits wins: a lone archive over a member asks whether to open or add it, not
// whether to replace. With no archive shown, two files give Kind::None.
Drop planDrop(const QStringList& files, const QString& member, bool archiveShown,
              const std::function<bool(const QString&)>& isArchive) {
    if (files.isEmpty()) return {};
    const QString first = visibleName(QFileInfo(files.front()).fileName());
    const Drop open{Drop::Kind::Open, DropHint::tr("Open %1").arg(first)};
    if (!archiveShown) return files.size() == 1 ? open : Drop{};
    if (files.size() == 1 && isArchive(files.front()))
        return {Drop::Kind::OpenOrAdd, DropHint::tr("Open or Add %1").arg(first)};
    if (files.size() == 1 && !member.isEmpty())
        return {Drop::Kind::Replace, DropHint::tr("Replace %1 or Add").arg(member)};
    return {Drop::Kind::Add, files.size() == 1 ? DropHint::tr("Add %1").arg(first)
                                               : DropHint::tr("Add %1 Files").arg(files.size())};
}

namespace {

struct Choice {
    QString text;
    DropChoice choice;
};

DropChoice ask(QWidget* parent, const char* objectName, const QString& text,
               const QString& informative, const std::vector<Choice>& choices) {
    QMessageBox box(QMessageBox::Question, DropHint::tr("Quillmere browser"), text,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QString::fromLatin1(objectName));
    box.setInformativeText(informative);
    std::vector<std::pair<QAbstractButton*, DropChoice>> buttons;
    for (const Choice& c : choices)
        buttons.emplace_back(box.addButton(c.text, QMessageBox::AcceptRole), c.choice);
    // Needs at least one choice. The cast holds because addButton with a text returns a
    // QPushButton.
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front().first));
    box.setEscapeButton(box.addButton(DropHint::tr("Cancel"), QMessageBox::RejectRole));
    box.exec();
    for (const auto& [button, choice] : buttons)
        if (box.clickedButton() == button) return choice;
    // Cancel's button is not in the list, so Escape or closing the box ends here too.
    return DropChoice::Cancel;
}

}  // namespace

DropChoice askReplaceOrAdd(QWidget* parent, const QString& member, const QString& file) {
    const QString name = visibleName(QFileInfo(file).fileName());
    // Both names go into one arg call, so a %2 inside a member's name is not taken for a
    // placeholder.
    return ask(parent, "ReplaceDroppedBox",
               DropHint::tr("Replace the bytes of %1 with %2, or add %2 as a new member?")
                   .arg(member, name),
               DropHint::tr("Edit ▸ Undo takes either back."),
               {{DropHint::tr("Replace %1").arg(member), DropChoice::Replace},
                {DropHint::tr("Add as a New Member"), DropChoice::Add}});
}

DropChoice askOpenOrAdd(QWidget* parent, const QString& archive) {
    const QString name = visibleName(QFileInfo(archive).fileName());
    return ask(parent, "OpenDroppedBox",
               DropHint::tr("%1 is an archive. Open it, or add it as a member?").arg(name),
               DropHint::tr("Opening it leaves this archive."),
               {{DropHint::tr("Open %1").arg(name), DropChoice::Open},
                {DropHint::tr("Add as a Member"), DropChoice::Add}});
}

// Drawn over the rows: a frame around the row a drop would replace, the text by the pointer.
class DropHint::Overlay : public QWidget {
public:
    explicit Overlay(QWidget* viewport) : QWidget(viewport) {
        setObjectName(QStringLiteral("DropHint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void showAt(const QString& text, QPoint at, QRect row) {
        text_ = text;
        at_ = at;
        row_ = row;
        // Set anew on each call, because the viewport may have been resized; covering it from its
        // corner also lets viewport coordinates serve for painting.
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
            p.drawRect(row_.adjusted(1, 1, -2, -2));
        }
        const QFontMetrics m(font());
        const int pad = m.height() / 4 + 2;
        QRect bubble(0, 0, m.horizontalAdvance(text_) + 2 * pad, m.height() + 2 * pad);
        // Below and right of the pointer, kept inside the rows.
        bubble.moveTopLeft(at_ + QPoint(16, 16));
        // In 300 pixels, a 100-pixel bubble with the pointer at 250 would end at 365 and is moved
        // to end at 299. One wider than the viewport keeps its left edge in view and is cut at the
        // right.
        if (bubble.right() > width()) bubble.moveRight(std::max(width() - 1, bubble.width()));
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

// The filter sits on the viewport because a scroll area's drag events arrive there. The overlay
// belongs to the viewport, so the guarded pointer turns null if it goes first.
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
        // -2 is neither a row nor the -1 for no row, so the next drag asks the plan again.
        row_ = -2;
        if (overlay_) overlay_->hide();
    }
    return false;
}

void DropHint::hover(const QStringList& files, QPoint at) {
    const QModelIndex index = view_->indexAt(at);
    const int row = index.isValid() ? index.row() : -1;
    // Moves within one row reuse the last answer and just shift the bubble.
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
    // Stays invalid unless a member would be replaced, and then no frame is painted.
    QRect frame;
    if (drop_.kind == Drop::Kind::Replace) {
        const QRect cell = view_->visualRect(index);
        // visualRect covers one cell; the frame keeps its height but runs across the viewport.
        frame = QRect(0, cell.top(), view_->viewport()->width(), cell.height());
    }
    overlay_->showAt(drop_.text, at, frame);
}

}  // namespace browser
