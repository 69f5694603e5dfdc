/*
 * Decides for a running extraction what becomes of a file that is already there. The core calls
 * the object made by decider from its own threads; a mutex lets one call through at a time, and
 * each call either returns the standing answer in all_ or carries a question to the thread of
 * context_ and waits. The answer is then turned into the core's vct::Existing. askInBox and facts
 * are static and need no such object: they build the message box and its line of details.
 */
#include "existing_files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <memory>

#include "session.h"
#include "texts.h"

namespace browser {

ExistingFiles::ExistingFiles(QObject* context, Ask ask, MemberBytes memberBytes)
    : context_(context), ask_(std::move(ask)), memberBytes_(std::move(memberBytes)) {}

// A std::function must be copyable, and the mutex makes ExistingFiles uncopyable, so the callable
// holds a shared pointer. Its copies thus share one lock and one standing answer.
std::function<vct::Existing(const vct::ExistingFile&)> ExistingFiles::decider(
    QObject* context, Ask ask, MemberBytes memberBytes) {
    auto shared = std::make_shared<ExistingFiles>(context, std::move(ask), std::move(memberBytes));
    return [shared](const vct::ExistingFile& file) { return (*shared)(file); };
}

vct::Existing ExistingFiles::operator()(const vct::ExistingFile& file) {
    // Held while the question is open: a second worker waits here and then finds the all_ that
    // Replace All has just set, instead of asking again.
    const std::lock_guard lock(mutex_);
    if (all_) return *all_;
    // Without a memberBytes_ function the member's size is given as 0.
    const ExistingQuestion question{QString::fromStdString(std::string(file.path)),
                                    memberBytes_ ? memberBytes_(file.index) : 0};
    switch (askOnItsThread(question)) {
        case ExistingAnswer::Replace:
            return vct::Existing::Replace;
        case ExistingAnswer::Skip:
            return vct::Existing::Keep;
        case ExistingAnswer::KeepBoth:
            return vct::Existing::KeepBoth;
        case ExistingAnswer::ReplaceAll:
            // The assignment yields the optional itself, so one expression stores the standing
            // answer and returns it.
            return *(all_ = vct::Existing::Replace);
        case ExistingAnswer::SkipAll:
            return *(all_ = vct::Existing::Keep);
        case ExistingAnswer::Cancel:
            break;
    }
    return vct::Existing::Stop;
}

// The job waits for the answer; the window thread goes on painting while its box is open.
ExistingAnswer ExistingFiles::askOnItsThread(const ExistingQuestion& question) {
    // A blocking queued call to the current thread would deadlock, so here the question is asked
    // directly.
    if (context_->thread() == QThread::currentThread()) return ask_(question);
    // Cancel stands if the call is never delivered. Capturing by reference works because this
    // frame waits until the lambda has run.
    ExistingAnswer answer = ExistingAnswer::Cancel;
    QMetaObject::invokeMethod(
        context_, [&] { answer = ask_(question); }, Qt::BlockingQueuedConnection);
    return answer;
}

QString ExistingFiles::facts(const ExistingQuestion& question) {
    const QFileInfo file(question.path);
    const QDateTime changed = file.lastModified();
    const QLocale locale;
    const QDate today = QDate::currentDate();
    const QString time = locale.toString(changed.time(), QLocale::ShortFormat);
    // A file changed on 4 May at 05:12 reads "yesterday 05:12" on 5 May, and with its full date
    // from 6 May on.
    const QString when = changed.date() == today ? tr("today %1").arg(time)
                         : changed.date() == today.addDays(-1)
                             ? tr("yesterday %1").arg(time)
                             : locale.toString(changed, QLocale::ShortFormat);
    return tr("the file there: %1, %2; the member: %3")
        .arg(Texts::bytes(file.size()), when, Texts::bytes(question.memberBytes));
}

ExistingAnswer ExistingFiles::askInBox(QWidget* parent, const ExistingQuestion& question) {
    const QFileInfo file(question.path);
    QMessageBox box(QMessageBox::Question, tr("Quillmere browser"),
                    tr("%1 already exists.").arg(visibleName(file.fileName())),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ExistingFileBox"));
    box.setInformativeText(
        tr("Replace the file in %1 with the member, keep it as it is, or keep both?")
            .arg(visibleName(file.path())) +
        QLatin1Char('\n') + facts(question) + QLatin1Char('.'));
    const std::pair<QString, ExistingAnswer> choices[] = {
        {tr("Replace"), ExistingAnswer::Replace},
        {tr("Skip"), ExistingAnswer::Skip},
        {tr("Keep Both"), ExistingAnswer::KeepBoth},
        {tr("Replace All"), ExistingAnswer::ReplaceAll},
        {tr("Skip All"), ExistingAnswer::SkipAll},
    };
    // Each button is kept with its answer, because the box reports a custom button by pointer.
    std::vector<std::pair<QPushButton*, ExistingAnswer>> buttons;
    for (const auto& [text, answer] : choices)
        buttons.emplace_back(box.addButton(text, QMessageBox::AcceptRole), answer);
    // Cancel is not put in buttons, so clicking it, like Escape, matches nothing in the loop and
    // reaches the last return.
    box.setEscapeButton(box.addButton(tr("Cancel"), QMessageBox::RejectRole));
    box.setDefaultButton(buttons.front().first);
    box.exec();
    for (const auto& [button, answer] : buttons)
        if (box.clickedButton() == button) return answer;
    return ExistingAnswer::Cancel;
}

}  // namespace browser
