// Archive ▸ Compare With…: the archive as it stands on disk against another, member by member, as
// `quillmere-cli diff` compares them: each row of the newer marked added, changed, renamed or
// moved, the removed ones after, filterable, and the member of each side previewed side by side.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QThreadPool>
#include <memory>
#include <vector>

#include "vct/compare.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace browser {

class PreviewPane;
class Session;

class CompareDialog : public QDialog {
    Q_OBJECT

public:
    // `older` is the archive compared against, `newer` the one the browser shows.
    CompareDialog(const QString& older, const QString& newer, QWidget* parent = nullptr);
    ~CompareDialog() override;

    // The comparison has ended, in its rows or in why it could not be made.
    bool ready() const { return ready_; }

signals:
    void compared();

private:
    struct Outcome {
        QString problem;
        std::vector<vct::Difference> differences;
    };
    static Outcome compare(const QString& older, const QString& newer);
    void present(const Outcome& outcome);
    void filter();
    void previewRow();

    QLabel* summary_;
    QComboBox* kinds_;
    QLineEdit* names_;
    QTableWidget* table_;
    PreviewPane* oldPane_;
    PreviewPane* newPane_;
    std::unique_ptr<Session> older_, newer_;
    std::vector<vct::Difference> differences_;
    // Reading and digesting both archives, off the window thread and off Qt's global pool.
    QThreadPool pool_;
    QFutureWatcher<Outcome> watcher_;
    bool ready_ = false;
};

}  // namespace browser
