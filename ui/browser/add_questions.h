// The questions adding files asks, as boxes over the window.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "add_flow.h"

class QWidget;

namespace browser {

// "A member named SE003.WAV is in the archive already": Replace, Skip or Cancel, with "Do the same
// for the other files" to answer for the rest.
ClashAnswer askClash(QWidget* parent, const QString& name);
// The file's name cannot be a member's: the rename dialog, filled with it.
std::optional<QString> askOtherName(QWidget* parent, const QString& file, const Refusal& why,
                                    std::function<Refusal(const QString&)> check);

}  // namespace browser
