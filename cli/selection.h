// The members a command takes: those --only picks (every member without it) that no --exclude
// picks, by the same wildcards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vct/name_pattern.h"

namespace cli {

class Selection {
public:
    Selection(const std::vector<std::string>& only, const std::vector<std::string>& exclude)
        : only_(only), exclude_(exclude) {}

    bool everything() const { return only_.empty() && exclude_.empty(); }
    // Tries every --only pattern, so that one that picks nothing can be named afterwards.
    bool takes(std::string_view name) {
        const bool in = only_.empty() || only_.picks(name);
        return (exclude_.empty() || !exclude_.picks(name)) && in;
    }
    const vct::NameFilter& only() const { return only_; }

private:
    vct::NameFilter only_, exclude_;
};

}  // namespace cli
