#pragma once

#include "run/RunStages.h"

#include <memory>

namespace vz {

class TfrmVazaZezaduz;

// The program's stages, working on the main window's state and controls.
std::unique_ptr<RunStages> makeWindowRunStages(TfrmVazaZezaduz& window);

} // namespace vz
