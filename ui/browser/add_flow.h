// Adding files: each one that can go in goes in, and what cannot is said once, with its reason.
// A name already taken asks whether to replace that member (or skip it), a name the archive
// cannot hold offers to rename the file's member. The plan is made here, without widgets; the
// window asks its questions through the two functions and carries it out.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "session.h"

namespace browser {

enum class ClashAnswer { Replace, Skip, ReplaceAll, SkipAll, Cancel };

struct AddPlan {
    std::vector<Member> added;                              // new members, in the files' order
    std::vector<std::pair<std::size_t, QString>> replaced;  // row, and the file with its bytes
    QStringList refused;                                    // one line each: the file and why
    bool cancelled = false;                                 // nothing is to be done
};

struct AddQuestions {
    // A member of this name is in the archive already.
    std::function<ClashAnswer(const QString& name)> clash;
    // The file's name cannot be a member's: another one, or nothing to leave the file out.
    // `check` says why a name would not do either.
    std::function<std::optional<QString>(const QString& file, const Refusal& why,
                                         std::function<Refusal(const QString&)> check)>
        rename;
};

AddPlan planAdding(const Session& session, const QStringList& files, const AddQuestions& ask);

}  // namespace browser
