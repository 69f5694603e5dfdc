/*
 * Turns problems, findings, refusals and messages into sentences in the user's language. The
 * reasons come from the core as English texts and are translated here by looking them up, either
 * directly or through a function handed to the core, which then fills in the details. The
 * functions add what the core does not know: members by number and name, and numbers grouped for
 * the locale. They keep no state, so they can be called in any order.
 */
#include "texts.h"

#include <QLocale>

#include "vct/archive_file.h"

namespace browser {

namespace {

// One of the core's English texts, in the user's language.
QString core(std::string_view text) {
    // The English text is itself the key of the lookup, and it comes back unchanged when there is
    // no translation. The copy into a string adds the closing null that a string_view need not
    // have.
    return QCoreApplication::translate("vct", std::string(text).c_str());
}

QString core(vct::Problem problem) {
    return core(vct::textOf(problem));
}

// The same lookup in the form the core's own functions take, so that they can translate each piece
// of a sentence they put together.
std::string translated(std::string_view text) {
    return core(text).toStdString();
}

}  // namespace

// Kinds not named here, new ones included, are labelled as damaged.
QString Texts::findingLabel(vct::Problem kind) {
    using enum vct::Problem;
    if (kind == OutsideArchive) return tr("outside the archive");
    if (kind == RefusedName) return tr("refused name");
    if (kind == SameName) return tr("same name");
    if (kind == Overlap || kind == OverlapsDirectory) return tr("overlap");
    if (kind == NegativeSize) return tr("negative size");
    return tr("damaged");
}

// The blanks of the kind's sentence are filled with the values of the finding. A kind that is not
// handled below has its text returned as it stands, so one whose text has a blank needs a case
// here.
QString Texts::finding(const vct::Finding& f, const Session& session) {
    using enum vct::Problem;
    // Called just for the kinds that concern a second member, since `other` is looked up with a
    // range check that throws. Members are numbered from 1 for the user: the entry at index 0 is
    // "member 1".
    const auto other = [&] {
        const Member& m = session.members().at(f.other);
        return tr("member %1 (%2)").arg(number(std::int64_t(m.original + 1)), visibleName(m.name));
    };
    const QString text = core(f.kind);
    if (f.kind == ReadFailed) return text.arg(systemError(f.error));
    if (f.kind == OutsideArchive) {
        // A session row need not be the entry's place in the archive's directory, so the way goes
        // from the row to `original` and from there to the entry. The numbers told are those the
        // directory itself holds.
        const vct::DirEntry& e =
            session.archive()->report.directory.entries.at(session.members().at(f.member).original);
        return core(vct::OutsideArchiveAt)
            .arg(bytes(e.size), number(e.offset), number(session.archive()->report.fileSize));
    }
    if (f.kind == RefusedName) return text.arg(nameProblem(f.name));
    if (f.kind == SameName || f.kind == Overlap) return text.arg(other());
    // `to` is the first byte after the gap: from 100 to 150 is told as 50 bytes, 100 to 149.
    if (f.kind == Uncovered)
        return text.arg(bytes(f.to - f.from), number(f.from), number(f.to - 1));
    if (f.kind == NegativeSize)
        return text.arg(
            number(session.archive()
                       ->report.directory.entries.at(session.members().at(f.member).original)
                       .size));
    return text;
}

namespace {

// The core's reason for `problem` with what it leaves to fill in: the system's reason, the other
// file of the same name, a limit.
QString reasonText(vct::Problem problem, int error, const QString& other) {
    // Limits with the user's grouping of digits, which the core does not know.
    if (problem == vct::Problem::TooManyMembers)
        return core(problem).arg(Texts::number(vct::MaxMembers));
    if (problem == vct::Problem::TooLarge) return core(problem).arg(Texts::number(vct::MaxOffset));
    // Other problems go through a result made up for the purpose, so that the core fills in the
    // system's reason or the other file.
    vct::CreateResult r{problem, error};
    r.other = other.toStdString();
    return QString::fromStdString(vct::reasonOf(r, translated));
}

}  // namespace

// No problem gives an empty text. A refused name is told by its reason alone, and four problems
// that are not about one file go without a path; the rest begin with the path concerned.
QString Texts::createResult(const vct::CreateResult& r) {
    using enum vct::Problem;
    if (r.problem == None) return {};
    if (r.problem == RefusedName) return nameProblem(r.name);
    const QString text = reasonText(r.problem, r.error, QString::fromStdString(r.other));
    if (r.problem == Stopped || r.problem == OutsideArchive || r.problem == TooManyMembers ||
        r.problem == TooLarge)
        return text;
    return tr("%1: %2").arg(QString::fromStdString(r.path), text);
}

QString Texts::refusal(const Refusal& r) {
    using enum vct::Problem;
    // Looked at first: while the archive is being saved, this is the answer whatever `problem`
    // holds.
    if (r.busy) return tr("The archive is being saved; change it once that has finished.");
    if (r.problem == None) return {};
    // The limit is on the archive as a whole, so no member is named.
    if (r.problem == TooManyMembers) return reasonText(r.problem, 0, {});
    // Not the core's same-name finding: the name is another member's now, not after extraction.
    if (r.problem == SameName)
        return tr("%1: a member of that name is in the archive already.").arg(r.subject);
    if (r.problem == RefusedName) return tr("%1: %2").arg(r.subject, nameProblem(r.name));
    return tr("%1: %2").arg(r.subject, reasonText(r.problem, r.error, {}));
}

// Our blanks in the core's: %1 the member, %2 the path, %3 the reason. The browser tells no
// notice of a directory it creates.
QString Texts::message(const vct::Message& m) {
    // Lets a translated sentence number its blanks from %1 although the core numbers them
    // otherwise: "%1: %2." with {"%2", "%3"} becomes "%2: %3.", the path and the reason. The list
    // must follow the order of the sentence's own numbers.
    const auto in = [](const QString& text, std::initializer_list<std::string_view> blanks) {
        return vct::fill(text.toStdString(), blanks);
    };
    const std::string fileOfPath = in(tr("%1: %2."), {"%2", "%3"});
    const std::string cannotRead = in(tr("%1 cannot be read from %2: %3"), {"%1", "%2", "%3"});
    const vct::MessageWording wording{
        .notAnArchive = fileOfPath,
        .cannotReadArchive = cannotRead,
        .cannotReadMember = cannotRead,
        .memberBytesLost = in(tr("%1 cannot be read: %2."), {"%1", "%3"}),
        .cannotCreateDirectory = in(tr("The directory %1 cannot be created: %2"), {"%2", "%3"}),
        .directoryIsALinkToNothing = fileOfPath,
        .refusedName = in(tr("%1 is refused: %2."), {"%1", "%3"}),
        .cannotWrite = in(tr("%1 cannot be written: %2"), {"%2", "%3"}),
    };
    // The reason is worked out first, already translated, and then put into the sentence together
    // with the member's name.
    const std::string why = vct::reasonOf(m, translated);
    return QString::fromStdString(vct::sentenceOf(m, wording, {.member = m.member, .reason = why}));
}

QString Texts::reason(const vct::Message& m, vct::SystemReason systemReason) {
    return QString::fromStdString(vct::reasonOf(m, translated, systemReason));
}

QString Texts::nameProblem(vct::NameProblem problem) {
    return QString::fromStdString(vct::describe(problem, translated));
}

QString Texts::bytes(std::int64_t count) {
    // Only a count of exactly 1 takes the singular; 0 is "0 bytes".
    return count == 1 ? tr("1 byte") : tr("%1 bytes").arg(number(count));
}

QString Texts::number(std::int64_t n) {
    // The cast picks the same overload on every platform, whether int64_t is long or long long
    // there.
    return QLocale().toString(qlonglong(n));
}

QString Texts::systemError(int error) {
    return QString::fromStdString(vct::errorText(error));
}

QString Texts::fileError(const vct::FileError& e) {
    return QString::fromStdString(vct::describe(e, translated));
}

}  // namespace browser
