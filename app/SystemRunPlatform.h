#pragma once

#include "app/RunPlatform.h"

namespace vz {

// The machine's own services and the real dialogs.
RunPlatform systemRunPlatform();

// The start dialog shown modally over the parent.
std::optional<TStartChoice> runStartDialog(QWidget* parent);

} // namespace vz
