/*
 * Sorts files into additions, replacements and refusals, leaving the session unchanged. Each file
 * is tried with the additions planned so far, may be renamed, and only then is settled as a clash.
 * The member limit is checked once, after the last file.
 */
#include "add_flow.h"

#include <QFileInfo>
#include <algorithm>

#include "texts.h"

namespace browser {

namespace {

std::optional<std::size_t> rowNamed(const Session& session, const QString& name) {
    const std::vector<Member>& members = session.members();
    // Searches from the last row, so the highest match wins; an empty archive gives nullopt.
    for (std::size_t row = members.size(); row-- > 0;)
        if (members[row].name.compare(name, Qt::CaseInsensitive) == 0) return row;
    return std::nullopt;
}

// What a clash is answered with, once "to all" was said.
struct ClashMemory {
    std::optional<ClashAnswer> all;
    ClashAnswer answer(const AddQuestions& ask, const QString& name) {
        if (all) return *all;
        const ClashAnswer a = ask.clash(name);
        // Stores the plain answer, so callers never see ReplaceAll or SkipAll; Cancel passes
        // through unstored.
        if (a == ClashAnswer::ReplaceAll) all = ClashAnswer::Replace;
        if (a == ClashAnswer::SkipAll) all = ClashAnswer::Skip;
        return all.value_or(a);
    }
};

}  // namespace

AddPlan planAdding(const Session& session, const QStringList& files, const AddQuestions& ask) {
    AddPlan plan;
    ClashMemory clashes;
    for (const QString& file : files) {
        QString name = QFileInfo(file).fileName();
        Member member;
        Refusal r = session.addedAs(file, name, plan.added, member);
        // A name the archive cannot hold: the user may give another, checked as it is typed.
        while (r.problem == vct::Problem::RefusedName && ask.rename) {
            const auto check = [&](const QString& other) {
                Member probe;
                return session.addedAs(file, other, plan.added, probe);
            };
            const std::optional<QString> other = ask.rename(file, r, check);
            // The refusal still stands, so the file ends up in refused.
            if (!other) break;
            name = *other;
            r = session.addedAs(file, name, plan.added, member);
        }
        // A rename can itself end in SameName, so the current name is looked up; without a
        // matching row the file is refused unasked.
        const std::optional<std::size_t> taken =
            r.problem == vct::Problem::SameName ? rowNamed(session, name) : std::nullopt;
        if (!r) {
            plan.added.push_back(std::move(member));
        } else if (taken && ask.clash) {
            const ClashAnswer answer = clashes.answer(ask, visibleName(name));
            // Discards what earlier files had planned too.
            if (answer == ClashAnswer::Cancel) return {{}, {}, {}, true};
            if (answer == ClashAnswer::Replace)
                plan.replaced.emplace_back(*taken, file);
            else
                plan.refused << Texts::refusal(r);
        } else {
            plan.refused << Texts::refusal(r);
        }
    }
    // Over the limit all additions go, not just the surplus: 5 files for 3 free places add none.
    // Replacements stay, as they need no new row.
    if (session.members().size() + plan.added.size() > vct::MaxMembers) {
        plan.refused << Texts::refusal({vct::Problem::TooManyMembers});
        plan.added.clear();
    }
    return plan;
}

}  // namespace browser
