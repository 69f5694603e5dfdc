// What a drop of files from elsewhere onto the member table does, and the hint that says so
// while the drag hovers, before anything is let go.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace browser {

struct Drop {
    // Replace asks whether one file replaces the member or joins the others; OpenOrAdd asks
    // whether an archive is opened or added as a member.
    enum class Kind { None, Open, Replace, OpenOrAdd, Add } kind = Kind::None;
    QString text;  // what the hint shows: "Replace SE1.WAV or Add", "Add 2 Files"
};

// While no archive is shown one file is opened. Otherwise an archive alone asks whether it is
// opened or added, one other file on a member (`member`, its shown name) asks whether it
// replaces it, and the rest is added, wherever it lands. `isArchive` is asked only where it
// decides.
Drop planDrop(const QStringList& files, const QString& member, bool archiveShown,
              const std::function<bool(const QString&)>& isArchive);

// What the user chose for a drop that asks.
enum class DropChoice { Cancel, Replace, Open, Add };

// Asks whether a dropped `file` replaces the bytes of `member` or is added beside it.
DropChoice askReplaceOrAdd(QWidget* parent, const QString& member, const QString& file);
// Asks whether a dropped `archive` is opened or added to the archive shown.
DropChoice askOpenOrAdd(QWidget* parent, const QString& archive);

// Watches drags over `view`'s rows: frames the row a drop would replace and shows the plan's
// text beside the pointer. It only looks: the view still takes or refuses the drop.
class DropHint : public QObject {
    Q_OBJECT

public:
    // `plan` gets the files and the view's row under the pointer (-1 between rows).
    using Plan = std::function<Drop(const QStringList& files, int row)>;
    DropHint(QAbstractItemView* view, Plan plan);
    ~DropHint() override;
    QString shown() const;  // the text shown now; empty when hidden

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    void hover(const QStringList& files, QPoint at);

    QAbstractItemView* view_;
    Plan plan_;
    QPointer<Overlay> overlay_;
    // The plan is asked again only when the files or the row change: it may read a file.
    QStringList files_;
    int row_ = -2;
    Drop drop_;
};

}  // namespace browser
