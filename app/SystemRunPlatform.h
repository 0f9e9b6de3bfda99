#pragma once

#include "app/RunPlatform.h"

namespace vz {

// The machine's own services and the real dialogs.
RunPlatform systemRunPlatform();

// Opens the start dialog over the parent (window-modal) and returns; `answered`
// follows its close.
void openStartDialog(QWidget* parent, std::function<void(std::optional<TStartChoice>)> answered);

} // namespace vz
