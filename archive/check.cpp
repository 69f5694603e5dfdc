/*
 * Checks an archive's directory against its file size and collects what is wrong as findings.
 * checkArchive reads the file and stops at a read error or an unknown signature; otherwise
 * checkDirectory fills one CheckReport, which the helpers share. Names are checked first, then
 * each member's byte range, then a sweep over the sorted ranges looks for overlaps and gaps.
 * Findings refer to members by index, so describe needs the same report to put them into words.
 */
#include "vct/check.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "enum_table.h"
#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/names.h"

namespace vct {

namespace {

// The half-open range [from, to) of one member, with its index in the directory.
struct Span {
    std::uint64_t from, to;
    std::size_t member;
};

void checkNames(CheckReport& report) {
    std::map<std::string, std::size_t> lastWith;  // file name -> the member that last wrote it
    for (std::size_t i = 0; i < report.directory.entries.size(); ++i) {
        const std::string raw = memberName(report.directory.entries[i]);
        // Refused names are stored too: memberText looks names up by member index, so there must
        // be one per entry.
        report.names.push_back(cp932::toUtf8Lossy(raw));
        const CheckedName name = checkName(raw);
        if (name.problem != NameProblem::None) {
            report.findings.push_back({Problem::RefusedName, i, NoMember, 0, 0, 0, name.problem});
            continue;
        }
        const auto [it, fresh] = lastWith.try_emplace(name.fileName, i);
        // Each repeat is paired with the member just before it of that name. If members 0, 2 and 5
        // share one, the findings are 2 against 0 and 5 against 2. Refused names never enter the
        // map.
        if (!fresh) report.findings.push_back({Problem::SameName, i, std::exchange(it->second, i)});
    }
}

// The members' bytes that lie inside the file, sorted by where they start; the rest are reported.
std::vector<Span> spansInside(CheckReport& report) {
    std::vector<Span> spans;
    const auto& entries = report.directory.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        // fits accepts sizes of 0 or less whatever the offset, so a negative size gets this
        // finding alone and yields no span.
        if (e.size < 0) report.findings.push_back({Problem::NegativeSize, i});
        if (!fits(report.fileSize, e.offset, e.size)) {
            report.findings.push_back({Problem::OutsideArchive, i});
        } else if (e.size > 0) {
            // The offset cannot be negative here, since fits refuses that for a positive size.
            const auto from = static_cast<std::uint64_t>(e.offset);
            spans.push_back({from, from + static_cast<std::uint64_t>(e.size), i});
        }
    }
    // Ties go to the lower index, so the order of findings does not depend on how std::sort treats
    // equal starts.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.from != b.from ? a.from < b.from : a.member < b.member;
    });
    return spans;
}

// One sweep in order of offset finds the overlaps and the bytes that no member covers.
void checkCoverage(CheckReport& report, const std::vector<Span>& spans) {
    const std::uint64_t directoryEnd = report.directory.bytesRead;
    std::uint64_t covered = directoryEnd;  // everything before it is header, directory or member
    std::uint64_t reach = 0;               // end of the furthest-reaching member so far
    std::size_t reacher = NoMember;
    std::vector<Finding> gaps;
    // Comparing with the furthest end, not the previous member, catches overlaps behind a short
    // one. With members 0 to 2 at [100, 200), [150, 180) and [190, 250), both 1 and 2 are reported
    // against 0. If the directory ends at 100 and the file at 300, the only gap is [250, 300).
    for (const Span& s : spans) {
        if (s.from < directoryEnd)
            report.findings.push_back({Problem::OverlapsDirectory, s.member});
        if (s.from < reach) report.findings.push_back({Problem::Overlap, s.member, reacher});
        if (s.to > reach) reach = s.to, reacher = s.member;
        if (s.from > covered)
            gaps.push_back({Problem::Uncovered, NoMember, NoMember, covered, s.from});
        covered = std::max(covered, s.to);
    }
    if (covered < report.fileSize)
        gaps.push_back({Problem::Uncovered, NoMember, NoMember, covered, report.fileSize});
    // Groups the findings by member; being stable, it keeps name problems ahead of range problems
    // within each. Findings about the whole archive are appended afterwards, so they come last.
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.member < b.member; });
    if (report.directory.end == DirectoryEnd::EndOfFile)
        report.findings.push_back({Problem::DirectoryAtEnd});
    if (report.directory.end == DirectoryEnd::NoTerminator)
        report.findings.push_back({Problem::NoTerminator});
    report.findings.insert(report.findings.end(), gaps.begin(), gaps.end());
}

std::string bytesText(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::string memberText(const CheckReport& report, std::size_t index) {
    return "member " + std::to_string(index + 1) + " " + report.names.at(index);
}

}  // namespace

// Failures are what extraction refuses or cannot read; the rest it goes through.
Severity severityOf(Problem kind) {
    using enum Problem;
    // A Problem missing from this list counts as a warning, so a new kind that must fail the check
    // has to be added here.
    for (const Problem failure :
         {ReadFailed, NotRegularArchive, NotAnArchive, OutsideArchive, RefusedName})
        if (kind == failure) return Severity::Failure;
    return Severity::Warning;
}

std::string_view identifierOf(const Finding& finding) {
    if (finding.kind == Problem::RefusedName) return identifierOf(finding.name);
    return identifierOf(finding.kind);
}

std::vector<std::string_view> findingIdentifiers() {
    using enum Problem;
    std::vector<std::string_view> all;
    for (const Problem kind :
         {ReadFailed, NotRegularArchive, NotAnArchive, OutsideArchive, RefusedName, SameName,
          Overlap, OverlapsDirectory, DirectoryAtEnd, NoTerminator, Uncovered, NegativeSize}) {
        if (kind != RefusedName) {
            all.push_back(identifierOf(kind));
            continue;
        }
        // RefusedName has no single identifier; its place is taken by one for each name problem
        // that foundInArchives accepts. The loop relies on consecutive enumerator values ending at
        // StemTrailingSpace.
        for (auto p = NameProblem::None; p <= NameProblem::StemTrailingSpace;
             p = static_cast<NameProblem>(static_cast<int>(p) + 1))
            if (foundInArchives(p)) all.push_back(identifierOf(p));
    }
    return all;
}

bool CheckReport::fails() const {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return severityOf(f.kind) == Severity::Failure; });
}

CheckReport checkArchive(const std::string& path, Io& io) {
    CheckReport report;
    report.path = path;
    DirectoryReadResult read = readArchiveDirectory(path, io);
    // This test comes before the one on recognised, or an unreadable file would be reported as not
    // being an archive.
    if (read.error) {
        report.findings.push_back({read.error.problem, NoMember, NoMember, 0, 0, read.error.error});
        return report;
    }
    if (!read.recognised) {
        report.findings.push_back({Problem::NotAnArchive});
        return report;
    }
    return checkDirectory(path, read.fileSize, std::move(read.directory));
}

CheckReport checkDirectory(std::string path, std::uint64_t fileSize, Directory directory) {
    CheckReport report;
    report.path = std::move(path);
    report.directory = std::move(directory);
    report.fileSize = fileSize;
    // The names and the file size must be in the report before the findings are described, and
    // spansInside has to add its findings before checkCoverage sorts them.
    checkNames(report);
    checkCoverage(report, spansInside(report));
    return report;
}

std::string describe(const Finding& f, const CheckReport& report) {
    const auto member = [&](std::size_t i) { return memberText(report, i) + ": "; };
    const std::string_view text = textOf(f.kind);
    using enum Problem;
    // Findings without a member must not reach the member lambda, because the at() in memberText
    // throws for NoMember.
    if (f.kind == ReadFailed) return fill(text, {errorText(f.error)});
    if (f.kind == OutsideArchive) {
        const DirEntry& e = report.directory.entries.at(f.member);
        return member(f.member) +
               fill(OutsideArchiveAt,
                    {bytesText(e.size), std::to_string(e.offset), std::to_string(report.fileSize)});
    }
    if (f.kind == RefusedName) return member(f.member) + fill(text, {describe(f.name)});
    if (f.kind == SameName || f.kind == Overlap)
        return member(f.member) + fill(text, {memberText(report, f.other)});
    if (f.kind == OverlapsDirectory) return member(f.member) + std::string(text);
    if (f.kind == NegativeSize)
        return member(f.member) +
               fill(text, {std::to_string(report.directory.entries.at(f.member).size)});
    // The text names the last uncovered byte, while to is one past it: a gap [250, 300) reads as
    // 50 bytes, 250 and 299.
    if (f.kind == Uncovered)
        return fill(text, {bytesText(static_cast<std::int64_t>(f.to - f.from)),
                           std::to_string(f.from), std::to_string(f.to - 1)});
    return std::string(text);
}

}  // namespace vct
