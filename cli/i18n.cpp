#include "cli/i18n.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>

namespace cli {

namespace {

constexpr const char* Domain = "quillmere-cli";

// The build tree puts the catalogue in locale/ beside the binary, as share/locale lies beside
// bin/ once installed; a binary that does not know where it lies takes the installed one.
std::string catalogueDir(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path beside =
        (error ? std::filesystem::path(argv0) : self).parent_path() / "locale";
    if (std::filesystem::is_directory(beside, error)) return beside;
    return QUILLMERE_LOCALEDIR;
}

}  // namespace

void startLocale(const char* argv0) {
    std::setlocale(LC_ALL, "");
    ::bindtextdomain(Domain, catalogueDir(argv0).c_str());
    ::bind_textdomain_codeset(Domain, "UTF-8");
    ::textdomain(Domain);
}

// gettext gives the catalogue's header for "".
const char* tr(const char* english) {
    return *english ? ::gettext(english) : english;
}

const char* trCount(const char* singular, const char* plural, unsigned long n) {
    return ::ngettext(singular, plural, n);
}

std::string format(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const std::size_t n = static_cast<std::size_t>(next - '1');
        if (text[i] == '%' && next >= '1' && next <= '9' && n < args.size()) {
            out += args.begin()[n];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace cli
