#include "cli/i18n.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>

#include "vct/problem.h"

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

// gettext keeps a text's context before an EOT in the key, as pgettext does.
std::string coreText(std::string_view english) {
    const std::string key = "vct\004" + std::string(english);
    const char* translated = ::gettext(key.c_str());
    return translated == key.c_str() ? std::string(english) : std::string(translated);
}

const char* trCount(const char* singular, const char* plural, unsigned long n) {
    return ::ngettext(singular, plural, n);
}

std::string format(std::string_view text, std::initializer_list<std::string_view> args) {
    return vct::fill(text, args);
}

}  // namespace cli
