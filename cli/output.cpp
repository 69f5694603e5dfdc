#include "cli/output.h"

#include <cstdio>

namespace cli {

namespace {

std::string readFailure(const vct::Message& m, std::string_view archive) {
    std::string line = std::string(archive) + ": ";
    if (!m.member.empty()) line += m.member + ": ";
    return line + "cannot read: " + vct::reasonOf(m);
}

std::string writeFailure(const vct::Message& m, std::string_view archive) {
    if (m.problem == vct::Problem::RefusedName)
        return std::string(archive) + ": " + m.member + ": " + vct::reasonOf(m) + ", refused";
    return m.path + ": cannot write: " + vct::reasonOf(m);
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
            return m.path + ": " + vct::reasonOf(m);
        case vct::MessageId::WillCreateDir:
            return "creating directory " + std::string(outDir);
        case vct::MessageId::CannotCreateDir:
            return m.path + ": cannot create directory: " + vct::reasonOf(m);
        case vct::MessageId::CannotWrite:
            return writeFailure(m, archive);
    }
    return m.path;
}

std::string toJsonText(const nlohmann::ordered_json& json) {
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace cli
