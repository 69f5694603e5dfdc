// The browser's sentences, in one place so that every view says the same thing the same way. What
// a problem is called comes from the core's texts, translated in the context "vct".
#pragma once

#include <QCoreApplication>
#include <QString>

#include "session.h"
#include "vct/archive_creator.h"
#include "vct/archive_file.h"
#include "vct/check.h"
#include "vct/messages.h"

namespace browser {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(Texts)

public:
    // A few words for the findings column.
    static QString findingLabel(vct::Problem kind);
    // One sentence; `member` and `other` are rows of the session.
    static QString finding(const vct::Finding& finding, const Session& session);
    static QString refusal(const Refusal& refusal);
    // Why an archive cannot be written, with the file or the system's reason concerned.
    static QString createResult(const vct::CreateResult& result);
    static QString nameProblem(vct::NameProblem problem);
    // The core's reason for a message, in the user's language, with the system's reason as
    // `systemReason` gives it.
    static QString reason(const vct::Message& message, vct::SystemReason systemReason);
    // What went wrong while a member was written out, naming it and the system's reason.
    static QString message(const vct::Message& message);
    static QString systemError(int error);
    // Why an archive could not be opened or read.
    static QString fileError(const vct::FileError& error);
    static QString bytes(std::int64_t count);  // "4 bytes"
    static QString number(std::int64_t n);     // digits grouped as the user's locale groups them
};

}  // namespace browser
