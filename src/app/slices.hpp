#pragma once
#include "app/wire.hpp"

namespace pos::app {

// Every slice that wires itself and declares its own routes, in one list.
void MountSlices(Wire& w);

}  // namespace pos::app
