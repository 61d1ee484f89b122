// What the map reader process gives up before it reads a map from a stranger.
#pragma once

namespace keldra {

// In this order: no new privileges (a set-user-id program started from here gains nothing), the
// resource limits (address space, processor time, descriptors, no core file and no file growth),
// Landlock's read-only file system where the kernel has it, and last the system-call filter that
// leaves reading files and answering on existing descriptors. False when a step that must hold
// failed; the caller must then read nothing.
bool confine_map_reader();

} // namespace keldra
