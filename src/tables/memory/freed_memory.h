#pragma once

namespace qv {

// Gives what the heap holds free back to the system, a moment later and on a thread of its own (the
// heap is walked arena by arena, which takes a while): after a run, whose columns and texts the heap
// keeps, freed, in pieces among the threads' arenas, where the next run may not fit them. Requests
// made while one waits are one. A no-op where the allocator cannot.
void giveFreedMemoryBackSoon();

// The heap's settings for the window's process, which makes one large run after another: what a
// thread's arena holds free at its top past 4 MiB goes back to the system as it is freed (the
// allocator's own rule lets that grow with the largest blocks freed, and keeps it in every one of
// dozens of arenas, out of reach of giveFreedMemoryBackSoon), and blocks below 32 MiB come from the
// heap, as they would once that rule had grown. Call once, at the start. A no-op elsewhere than
// with the GNU C library.
void useHeapSettingsForManyRuns();

} // namespace qv
