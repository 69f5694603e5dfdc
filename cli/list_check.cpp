// The commands that read an archive and write nothing: list and check.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "vct/archive_file.h"
#include "vct/check.h"
#include "vct/cp932.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// The directory as extraction reads it; false after the failure has been said.
bool readDirectory(const std::string& path, vct::Directory& directory) {
    vct::DirectoryReadResult read = vct::readArchiveDirectory(path, vct::Io::system());
    if (read.error) {
        say(describe({vct::MessageId::CannotRead, vct::Problem::System, read.error, path}, path,
                     ""));
        return false;
    }
    if (!read.recognised) {
        say(describe({vct::MessageId::NotVct, vct::Problem::NotAnArchive, 0, path}, path, ""));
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
    if (f.kind == vct::FindingKind::Uncovered) j["from"] = f.from, j["to"] = f.to;
    return j;
}

json reportJson(const vct::CheckReport& report) {
    json findings = json::array();
    for (const vct::Finding& f : report.findings) findings.push_back(findingJson(f, report));
    return {{"archive", report.path},
            {"members", report.directory.entries.size()},
            {"ok", !report.fails()},
            {"findings", findings}};
}

// Findings on stdout; an archive that cannot be read at all is an error line like extract's.
void printReport(const vct::CheckReport& report) {
    std::size_t failures = 0, warnings = 0;
    for (const vct::Finding& f : report.findings) {
        const bool failure = vct::severityOf(f.kind) == vct::Severity::Failure;
        ++(failure ? failures : warnings);
        if (f.kind == vct::FindingKind::Unreadable || f.kind == vct::FindingKind::NotAnArchive) {
            say(report.path + ": " + vct::describe(f, report));
            return;
        }
        std::printf("%s: %s: %s\n", printable(report.path).c_str(), failure ? "fails" : "warning",
                    printable(vct::describe(f, report)).c_str());
    }
    std::printf("%s: %s, %zu failing, %s\n", printable(report.path).c_str(),
                counted(report.directory.entries.size(), "member").c_str(), failures,
                counted(warnings, "warning").c_str());
}

}  // namespace

int list(const ListOptions& options) {
    vct::Directory directory;
    if (!readDirectory(options.archive, directory)) return ExitFailed;
    json members = json::array();
    for (const vct::DirEntry& e : directory.entries) {
        const std::string raw = vct::memberName(e);
        const std::string name = vct::cp932::toUtf8Lossy(raw);
        if (options.json)
            members.push_back(
                {{"name", name}, {"offset", e.offset}, {"size", e.size}, {"raw", hex(raw)}});
        else if (options.longFormat)
            std::printf("%11d %11d  %s\n", e.offset, e.size, printable(name).c_str());
        else
            std::printf("%s\n", printable(name).c_str());
    }
    if (options.json) std::printf("%s\n", toJsonText(members).c_str());
    return ExitOk;
}

int check(const CheckOptions& options) {
    bool failed = false;
    json reports = json::array();
    for (const std::string& archive : options.archives) {
        const vct::CheckReport report = vct::checkArchive(archive);
        failed = failed || report.fails();
        if (options.json)
            reports.push_back(reportJson(report));
        else
            printReport(report);
    }
    if (options.json) std::printf("%s\n", toJsonText(reports).c_str());
    return failed ? ExitFailed : ExitOk;
}

}  // namespace cli
