#pragma once

// The host's shared-scene step: after the room's scenes are built, the
// preview logic's scene manager takes the own camera and two remote
// cameras, lays them out as a grid and as the top strip over a shared
// colour source, and prints per item the position, bounds and crop the
// engine holds ("[step] SharedLayout: ..."). Leaves the room again.
void RunHostSharedLayout();
