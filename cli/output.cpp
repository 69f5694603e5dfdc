#include "cli/output.h"

#include <cstdio>
#include <system_error>

namespace cli {

namespace {

std::string reason(int error) {
    return std::system_category().message(error);
}

std::string readFailure(const vct::Message& m, std::string_view archive) {
    std::string line = std::string(archive) + ": ";
    if (!m.member.empty()) line += m.member + ": ";
    if (m.problem == vct::Problem::OutsideArchive)
        return line + "cannot read: its bytes lie outside the archive";
    if (m.problem == vct::Problem::ShortRead)
        return line + "cannot read: the archive ends inside it";
    return line + "cannot read: " + reason(m.error);
}

std::string writeFailure(const vct::Message& m, std::string_view archive) {
    if (m.problem == vct::Problem::RefusedName)
        return std::string(archive) + ": " + m.member + ": " + std::string(vct::describe(m.name)) +
               ", refused";
    return m.path + ": cannot write: " + reason(m.error);
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = '?';
    }
    return out;
}

std::string counted(std::size_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

void say(std::string_view line) {
    std::fprintf(stderr, "quillmere-cli: %s\n", printable(line).c_str());
}

std::string describe(const vct::Message& m, std::string_view archive, std::string_view outDir) {
    switch (m.id) {
        case vct::MessageId::CannotRead:
            return readFailure(m, archive);
        case vct::MessageId::NotVct:
            return m.path + ": not a VCT archive";
        case vct::MessageId::WillCreateDir:
            return "creating directory " + std::string(outDir);
        case vct::MessageId::CannotCreateDir:
            return m.path + ": cannot create directory: " + reason(m.error);
        case vct::MessageId::CannotWrite:
            return writeFailure(m, archive);
    }
    return m.path;
}

std::string toJsonText(const nlohmann::ordered_json& json) {
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace cli
