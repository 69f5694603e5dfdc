/*
 * Counts the members shown and selected, and gathers the findings, as text for two labels that the
 * window owns. The static functions make the sentences from the document, the filter and the
 * session; the show functions put them into the labels. Nothing is kept between calls, so the
 * window calls them again after each change of the archive, the filter or the selection.
 */
#include "status_line.h"

#include <QLabel>
#include <QLocale>
#include <algorithm>

#include "document.h"
#include "member_model.h"
#include "texts.h"

namespace browser {

namespace {

// One decimal, in the units of the user's locale: 1536 bytes become "1.5 KiB" in English.
QString sizeText(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, 1);
}

// A member's size as a sum takes it: one that says it is negative holds nothing.
std::int64_t bytesOf(const Member& m) {
    // Sizes of -5 and 100 therefore add up to 100, not 95.
    return std::max<std::int64_t>(m.size, 0);
}

}  // namespace

StatusLine::StatusLine(const Document& document, const MemberFilter& filter, QLabel& counts,
                       QLabel& banner)
    : document_(document), filter_(filter), counts_(counts), banner_(banner) {}

// `selected` holds rows of the session, not of the filter, and each must be below the number of
// members, as they are looked up unchecked. The filter's rows are mapped to the session's before
// their sizes are added.
QString StatusLine::counts(const Document& document, const MemberFilter& filter,
                           const std::vector<std::size_t>& selected) {
    const auto& members = document.members();
    std::int64_t shown = 0, total = 0;
    const int rows = filter.rowCount();
    for (int r = 0; r < rows; ++r)
        shown += bytesOf(members[std::size_t(filter.mapToSource(filter.index(r, 0)).row())]);
    for (const Member& m : members) total += bytesOf(m);
    QString text = tr("%1 of %2 members shown, %3 of %4")
                       .arg(Texts::number(rows), Texts::number(std::int64_t(members.size())),
                            sizeText(shown), sizeText(total));
    if (selected.empty()) return text;
    std::int64_t bytes = 0;
    for (const std::size_t row : selected) bytes += bytesOf(members[row]);
    return text + tr("; %1 selected, %2")
                      .arg(Texts::number(std::int64_t(selected.size())), sizeText(bytes));
}

QStringList StatusLine::findings(const Session& session) {
    QStringList lines;
    std::size_t failing = 0, warned = 0;
    for (std::size_t row = 0; row < session.members().size(); ++row) {
        // One rank stands for all findings of a member, so a member counts once at most, as
        // failing (2) or as warned (1). Findings of the archive as a whole are not counted but get
        // a line each.
        const int rank = severityRank(session.findings(row));
        failing += rank == 2;
        warned += rank == 1;
    }
    if (failing)
        lines << (failing == 1 ? tr("1 member cannot be read or extracted as it stands.")
                               : tr("%1 members cannot be read or extracted as they stand.")
                                     .arg(Texts::number(std::int64_t(failing))));
    if (warned)
        lines << (warned == 1
                      ? tr("1 member has warnings.")
                      : tr("%1 members have warnings.").arg(Texts::number(std::int64_t(warned))));
    for (const vct::Finding& f : session.archiveFindings()) lines << Texts::finding(f, session);
    return lines;
}

// With no archive open the label keeps its text, whereas showFindings() then empties and hides the
// banner.
void StatusLine::showCounts(const std::vector<std::size_t>& selected) const {
    if (document_.isOpen()) counts_.setText(counts(document_, filter_, selected));
}

void StatusLine::showFindings() const {
    const QStringList lines = document_.isOpen() ? findings(document_.session()) : QStringList();
    banner_.setText(lines.join(QLatin1Char('\n')));
    banner_.setVisible(!lines.isEmpty());
}

}  // namespace browser
