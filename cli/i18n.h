// The command line's own texts in the user's language (gettext, domain "quillmere-cli").
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

// Sets the locale from the environment and finds the catalogue: installed, or beside the binary
// in the build tree.
void startLocale(const char* argv0);

// The translation of an English text.
const char* tr(const char* english);
// Marks a text for translation where it is stored; tr() translates it where it is shown.
constexpr const char* trNoop(const char* english) {
    return english;
}
// A text of the core (context "vct") in the user's language: the core's Translate hook.
std::string coreText(std::string_view english);
// The singular or plural translation, as the language counts `n`.
const char* trCount(const char* singular, const char* plural, unsigned long n);

// `text` with %1, %2, ... replaced by the arguments, so that a translation may reorder them.
std::string format(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace cli
