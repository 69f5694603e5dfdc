// An extraction's question about a file that already stands at a member's name: asked on the
// window thread while the job waits, one file at a time, in member order.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "vct/extractor.h"

class QWidget;

namespace browser {

enum class ExistingAnswer { Replace, Skip, KeepBoth, ReplaceAll, SkipAll, Cancel };

// What the question is about: the file there, and the size of the member that would go there.
struct ExistingQuestion {
    QString path;
    std::int64_t memberBytes = 0;
};

class ExistingFiles {
    Q_DECLARE_TR_FUNCTIONS(ExistingFiles)

public:
    using Ask = std::function<ExistingAnswer(const ExistingQuestion& question)>;
    // The size of the member at a place of the run's list.
    using MemberBytes = std::function<std::int64_t(std::size_t index)>;
    // `ask` runs on the thread of `context`, which outlives the run.
    ExistingFiles(QObject* context, Ask ask, MemberBytes memberBytes);

    // For the core, from any thread. Replace All and Skip All answer every later file of the
    // run without asking; Cancel ends the run there.
    vct::Existing operator()(const vct::ExistingFile& file);
    // What the core takes, sharing this object.
    static std::function<vct::Existing(const vct::ExistingFile&)> decider(QObject* context, Ask ask,
                                                                          MemberBytes memberBytes);
    // The question as a box over `parent`, naming the file and giving both sizes and the
    // file's date: Replace, Skip, Keep Both (the member under a free name beside it), Replace
    // All, Skip All and Cancel, which Escape and closing the box answer too.
    static ExistingAnswer askInBox(QWidget* parent, const ExistingQuestion& question);
    // "the file there: 4 bytes, today 05:12; the member: 13,274 bytes"
    static QString facts(const ExistingQuestion& question);

private:
    ExistingAnswer askOnItsThread(const ExistingQuestion& question);

    QObject* context_;
    Ask ask_;
    MemberBytes memberBytes_;
    std::mutex mutex_;
    std::optional<vct::Existing> all_;  // after Replace All or Skip All
};

}  // namespace browser
