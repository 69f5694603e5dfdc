// The icon of a member's type, as the table's rows and the thumbnail grid show it.
#pragma once

#include <QIcon>
#include <array>

#include "member_type.h"

namespace browser {

// What a user tells members apart by at a glance.
enum class TypeKind { Picture, Sound, Text, Other };

TypeKind kindOf(MemberType type);

// The icons, drawn once: from the icon theme where it has them, else from the style. An edited
// member's icon carries the edit mark in its corner.
class TypeIcons {
public:
    TypeIcons();
    const QIcon& of(TypeKind kind, bool edited = false) const;

private:
    static constexpr std::size_t Kinds = 4;
    std::array<QIcon, Kinds> plain_, edited_;
};

}  // namespace browser
