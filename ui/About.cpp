#include "About.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "common/forms.h"
#include "ui_About.h"

namespace {

// Rows kept clear between two texts, and between a text and the icon.
constexpr int Gap = 1;
// How many pixels smaller the texts may get to find room in the panel.
constexpr int MaxShrink = 4;

struct DesignedLabel {
    QLabel* label;
    QPoint at;  // its designed left and top edges
    int pixelSize;
};

// The rows and columns a text inks, relative to its baseline.
QRect inkOf(const QLabel& label) {
    return QFontMetricsF(label.font()).tightBoundingRect(label.text()).toAlignedRect();
}

// Moves `ink` down until it keeps clear of everything in `taken`.
void lowerBelow(QRect& ink, const QList<QRect>& taken) {
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& other : taken) {
            if (!ink.adjusted(-Gap, -Gap, Gap, Gap).intersects(other)) continue;
            ink.moveTop(other.bottom() + 1 + Gap);
            moved = true;
        }
    }
}

// Sizes the label to its text, so that the text inks exactly the rows of `ink`.
void placeText(QLabel& label, const QRect& ink) {
    const int ascent = QFontMetrics(label.font()).ascent();
    const QRect own = inkOf(label);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setGeometry(label.x(), ink.top() - ascent - own.top(),
                      std::max(label.sizeHint().width(), own.right() + 1),
                      ascent + own.bottom() + 1);
}

// Places the texts top to bottom; false when one does not fit into `room`.
bool placeTexts(const std::vector<DesignedLabel>& labels, const QRect& icon, int smaller,
                const QRect& room) {
    QList<QRect> taken{icon};
    bool fits = true;
    for (const DesignedLabel& d : labels) {
        d.label->setFont(windowFont(d.pixelSize - smaller));
        d.label->move(d.at);
        const QRect own = inkOf(*d.label);
        QRect ink(d.at.x() + own.left(), d.at.y(), own.width(), own.height());
        lowerBelow(ink, taken);
        placeText(*d.label, ink);
        taken.append(ink);
        fits = fits && room.contains(ink);
    }
    return fits;
}

// The labels keep their designed left and top edges and take the size of their texts. A font
// taller than the designed one would push its text down into the icon or the next text, so each
// text starts on its label's top row, lower only where the text or icon above needs the room;
// where the panel has no room left then, every text gets a pixel smaller.
void fitLabels(std::vector<DesignedLabel> labels, const QLabel& icon, const QRect& room) {
    std::ranges::sort(labels, {}, [](const DesignedLabel& d) { return d.at.y(); });
    for (int smaller = 0; smaller <= MaxShrink; ++smaller)
        if (placeTexts(labels, icon.geometry(), smaller, room)) return;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
    loadFormResources();
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setFont(windowFont(12));
    ui_->Label2->setText(ui_->Label2->text().arg(QCoreApplication::applicationVersion()));
    // The labels take the palette's text colour, black on the standard face colour: a pinned black
    // would vanish on a dark desktop's face colour.
    std::vector<DesignedLabel> labels;
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4})
        labels.push_back({label, label->pos(), 16});
    labels.push_back({ui_->Label5, ui_->Label5->pos(), 15});
    fitLabels(labels, *ui_->ImageAbout, ui_->Panel1->contentsRect());
    setWindowIcon(applicationIcon());
    ui_->OKButton->setFocus();
}

// Drawn from the icon for the pixel ratio of the screen it opens on, so it stays sharp at 2x.
void TAboutBox::showIcon() {
    ui_->ImageAbout->setPixmap(
        windowIcon().pixmap(ui_->ImageAbout->size(), ui_->ImageAbout->devicePixelRatioF()));
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::closeWhenOpened() {
    closeWhenOpened_ = true;
    if (isVisible()) accept();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // There is no cancel button, so Escape closes nothing.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Qt would centre a box without a parent on the active window; the first showing takes the
    // screen's centre instead, later ones keep the position the box was left at.
    if (!placed_) {
        placed_ = true;
        move(screen()->geometry().center() - rect().center());
    }
    showIcon();
    QDialog::showEvent(event);
    if (closeWhenOpened_) QTimer::singleShot(0, this, &QDialog::accept);
}

void TAboutBox::hideEvent(QHideEvent* event) {
    // Marks the position as chosen, so the next showing opens where this one was left.
    move(pos());
    QDialog::hideEvent(event);
}
