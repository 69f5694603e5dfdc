/*
 * Gets the user's decision on files that already exist, for a job on another thread. Each call
 * takes the mutex, uses a remembered answer for the whole run if there is one, and otherwise has
 * the question asked on the context's thread while the caller waits.
 */
#include "existing_files.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <memory>

#include "session.h"

namespace browser {

ExistingFiles::ExistingFiles(QObject* context, Ask ask) : context_(context), ask_(std::move(ask)) {}

std::function<vct::Existing(const vct::ExistingFile&)> ExistingFiles::decider(QObject* context,
                                                                              Ask ask) {
    // std::function needs something copyable, which an object with a mutex is not. Its copies
    // share this one object, and so the remembered answer; each call of decider starts without
    // one.
    auto shared = std::make_shared<ExistingFiles>(context, std::move(ask));
    return [shared](const vct::ExistingFile& file) { return (*shared)(file); };
}

vct::Existing ExistingFiles::operator()(const vct::ExistingFile& file) {
    // Held while the question is open: a second caller waits, and after Replace All it gets its
    // answer from all_ without a box.
    const std::lock_guard lock(mutex_);
    if (all_) return *all_;
    switch (askOnItsThread(QString::fromStdString(std::string(file.path)))) {
        case ExistingAnswer::Replace:
            return vct::Existing::Replace;
        case ExistingAnswer::Skip:
            return vct::Existing::Keep;
        case ExistingAnswer::ReplaceAll:
            return *(all_ = vct::Existing::Replace);
        case ExistingAnswer::SkipAll:
            return *(all_ = vct::Existing::Keep);
        case ExistingAnswer::Cancel:
            break;
    }
    return vct::Existing::Stop;
}

// The job waits for the answer; the window thread goes on painting while its box is open.
ExistingAnswer ExistingFiles::askOnItsThread(const QString& path) {
    // A blocking queued call to the thread it is made from would deadlock, so there the question
    // is asked directly. From other threads, the context's event loop must be running to answer.
    if (context_->thread() == QThread::currentThread()) return ask_(path);
    // Stays Cancel if the call is not carried out, so no file is replaced without an answer.
    ExistingAnswer answer = ExistingAnswer::Cancel;
    QMetaObject::invokeMethod(
        context_, [&] { answer = ask_(path); }, Qt::BlockingQueuedConnection);
    return answer;
}

ExistingAnswer ExistingFiles::askInBox(QWidget* parent, const QString& path) {
    const QFileInfo file(path);
    QMessageBox box(QMessageBox::Question, tr("Quillmere browser"),
                    tr("%1 already exists.").arg(visibleName(file.fileName())),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ExistingFileBox"));
    box.setInformativeText(tr("Replace the file in %1 with the member, or keep it as it is?")
                               .arg(visibleName(file.path())));
    const std::pair<QString, ExistingAnswer> choices[] = {
        {tr("Replace"), ExistingAnswer::Replace},
        {tr("Skip"), ExistingAnswer::Skip},
        {tr("Replace All"), ExistingAnswer::ReplaceAll},
        {tr("Skip All"), ExistingAnswer::SkipAll},
    };
    // Cancel is left out of this list on purpose of the lookup below: Escape, closing the box and
    // Cancel match no entry and reach the last return.
    std::vector<std::pair<QPushButton*, ExistingAnswer>> buttons;
    for (const auto& [text, answer] : choices)
        buttons.emplace_back(box.addButton(text, QMessageBox::AcceptRole), answer);
    box.setEscapeButton(box.addButton(tr("Cancel"), QMessageBox::RejectRole));
    box.setDefaultButton(buttons.front().first);
    box.exec();
    for (const auto& [button, answer] : buttons)
        if (box.clickedButton() == button) return answer;
    return ExistingAnswer::Cancel;
}

}  // namespace browser
