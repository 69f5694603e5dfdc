// The commands that read an archive and write nothing: list and check.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/selection.h"
#include "cli/stdin_archive.h"
#include "vct/archive_file.h"
#include "vct/check.h"
#include "vct/cp932.h"
#include "vct/name_pattern.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// An archive that cannot be read at all (`problem` ReadFailed or NotRegularArchive), or is none
// (NotAnArchive), in the line extraction gives it.
void sayUnread(const std::string& path, vct::Problem problem, int error) {
    say(describe({vct::Stage::Read, problem, error, path}, path, ""));
}

// The directory as extraction reads it; false after the failure has been said.
bool readDirectory(const ArchiveArgument& archive, vct::Directory& directory) {
    vct::DirectoryReadResult read = vct::readArchiveDirectory(archive.path(), vct::Io::system());
    if (read.error || !read.recognised) {
        sayUnread(archive.shown(), read.error ? read.error.problem : vct::Problem::NotAnArchive,
                  read.error.error);
        return false;
    }
    directory = std::move(read.directory);
    return true;
}

json findingJson(const vct::Finding& f, const vct::CheckReport& report) {
    json j = {
        {"severity", vct::severityOf(f.kind) == vct::Severity::Failure ? "failure" : "warning"},
        {"kind", vct::identifierOf(f)},
        {"message", vct::describe(f, report)}};
    if (f.member != vct::NoMember) j["member"] = f.member + 1;
    if (f.other != vct::NoMember) j["other"] = f.other + 1;
    if (f.kind == vct::Problem::Uncovered) j["from"] = f.from, j["to"] = f.to;
    return j;
}

// `picked` is the number of members --only kept, all of them without it.
json reportJson(const vct::CheckReport& report, std::size_t picked) {
    json findings = json::array();
    for (const vct::Finding& f : report.findings) findings.push_back(findingJson(f, report));
    json j = {{"archive", report.path}, {"members", report.directory.entries.size()}};
    if (picked != report.directory.entries.size()) j["picked"] = picked;
    j["ok"] = !report.fails();
    j["findings"] = findings;
    return j;
}

// Whether a finding belongs in a report of only the picked members: those about a picked member,
// and those about the whole archive that concern every member. Bytes that belong to no member
// mean nothing for a few of them.
bool concernsPicked(const vct::Finding& f, const std::vector<bool>& picked) {
    if (f.member != vct::NoMember) return picked[f.member];
    return f.kind != vct::Problem::Uncovered;
}

bool readable(const vct::CheckReport& report) {
    return report.findings.empty() || (report.findings.front().kind != vct::Problem::ReadFailed &&
                                       report.findings.front().kind != vct::Problem::NotAnArchive);
}

// Leaves out what concerns only members none of the patterns picks; false when a pattern
// picked none (said on stderr).
bool pickFindings(vct::CheckReport& report, Selection& selection, std::size_t& members) {
    if (selection.everything()) return true;
    std::vector<bool> picked;
    for (const std::string& name : report.names) picked.push_back(selection.takes(name));
    members = static_cast<std::size_t>(std::count(picked.begin(), picked.end(), true));
    std::erase_if(report.findings,
                  [&](const vct::Finding& f) { return !concernsPicked(f, picked); });
    return allMatched(selection.only(), report.path);
}

// Findings on stdout; an archive that cannot be read at all is an error line like extract's.
void printReport(const vct::CheckReport& report, std::size_t members) {
    std::size_t failures = 0, warnings = 0;
    const std::string path = printable(report.path);
    for (const vct::Finding& f : report.findings) {
        const bool failure = vct::severityOf(f.kind) == vct::Severity::Failure;
        ++(failure ? failures : warnings);
        if (f.kind == vct::Problem::ReadFailed || f.kind == vct::Problem::NotRegularArchive ||
            f.kind == vct::Problem::NotAnArchive) {
            sayUnread(report.path, f.kind, f.error);
            return;
        }
        print(path + ": " + (failure ? "fails" : "warning") + ": " +
              printable(vct::describe(f, report)) + "\n");
    }
    const std::size_t all = report.directory.entries.size();
    const std::string count = members == all
                                  ? counted(all, "member")
                                  : std::to_string(members) + " of " + counted(all, "member");
    print(path + ": " + count + ", " + std::to_string(failures) + " failing, " +
          counted(warnings, "warning") + "\n");
}

std::string rightAligned(const std::string& text) {
    return std::string(text.size() < 11 ? 11 - text.size() : 0, ' ') + text;
}

std::string column(std::int32_t value) {
    return rightAligned(std::to_string(value));
}

// A size that is not a count of bytes (negative: an empty member) stays as the record holds it.
std::string sizeColumn(std::int32_t size, bool human) {
    return human && size >= 0 ? rightAligned(humanBytes(static_cast<std::uint64_t>(size)))
                              : column(size);
}

}  // namespace

int list(const ListOptions& options) {
    ArchiveArgument archive(options.archive);
    vct::Directory directory;
    if (!archive.ready() || !readDirectory(archive, directory)) return ExitFailed;
    Selection selection(options.only, options.exclude);
    json members = json::array();
    std::size_t listed = 0;
    std::uint64_t bytes = 0;
    for (const vct::DirEntry& e : directory.entries) {
        const std::string raw = vct::memberName(e);
        const std::string name = vct::cp932::toUtf8Lossy(raw);
        if (!selection.takes(name)) continue;
        ++listed;
        bytes += static_cast<std::uint64_t>(std::max<std::int32_t>(e.size, 0));
        if (options.json)
            members.push_back(
                {{"name", name}, {"offset", e.offset}, {"size", e.size}, {"raw", hex(raw)}});
        else if (options.longFormat)
            print(column(e.offset) + " " + sizeColumn(e.size, options.human) + "  " +
                  printable(name) + "\n");
        else
            print(printable(name) + "\n");
    }
    if (options.json) print(toJsonText(members) + "\n");
    if (options.longFormat)
        print(format(trCount("%1 member, %2", "%1 members, %2", listed),
                     {std::to_string(listed), options.human
                                                  ? humanBytes(bytes)
                                                  : format(trCount("%1 byte", "%1 bytes", bytes),
                                                           {std::to_string(bytes)})}) +
              "\n");
    return allMatched(selection.only(), archive.shown()) ? ExitOk : ExitFailed;
}

int check(const CheckOptions& options) {
    bool failed = false;
    json reports = json::array();
    for (const std::string& typed : options.archives) {
        ArchiveArgument archive(typed);
        if (!archive.ready()) {
            failed = true;
            continue;
        }
        vct::CheckReport report = vct::checkArchive(archive.path());
        report.path = archive.shown();
        Selection selection(options.only, options.exclude);
        std::size_t members = report.names.size();
        // An archive that cannot be read has said so; its patterns are not blamed as well.
        if (readable(report) && !pickFindings(report, selection, members)) failed = true;
        failed = failed || report.fails();
        report.path = archive.typed();
        if (options.json) {
            reports.push_back(reportJson(report, members));
            continue;
        }
        report.path = archive.shown();
        printReport(report, members);
    }
    if (options.json) print(toJsonText(reports) + "\n");
    return failed ? ExitFailed : ExitOk;
}

}  // namespace cli
