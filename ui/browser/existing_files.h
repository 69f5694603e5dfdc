// An extraction's question about a file that already stands at a member's name: asked on the
// window thread while the job waits, one file at a time, in member order.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

#include "vct/extractor.h"

class QWidget;

namespace browser {

enum class ExistingAnswer { Replace, Skip, ReplaceAll, SkipAll, Cancel };

class ExistingFiles {
    Q_DECLARE_TR_FUNCTIONS(ExistingFiles)

public:
    using Ask = std::function<ExistingAnswer(const QString& path)>;
    // `ask` runs on the thread of `context`, which outlives the run.
    ExistingFiles(QObject* context, Ask ask);

    // For the core, from any thread. Replace All and Skip All answer every later file of the
    // run without asking; Cancel ends the run there.
    vct::Existing operator()(const vct::ExistingFile& file);
    // What the core takes, sharing this object.
    static std::function<vct::Existing(const vct::ExistingFile&)> decider(QObject* context,
                                                                          Ask ask);
    // The question as a box over `parent`, naming the file: Replace, Skip, Replace All, Skip
    // All and Cancel, which Escape and closing the box answer too.
    static ExistingAnswer askInBox(QWidget* parent, const QString& path);

private:
    ExistingAnswer askOnItsThread(const QString& path);

    QObject* context_;
    Ask ask_;
    std::mutex mutex_;
    std::optional<vct::Existing> all_;  // after Replace All or Skip All
};

}  // namespace browser
