#pragma once

#include "gallery_editor_scenes.h"

#include "services/ui/shared_run_hooks.h"

namespace qv::dev {

// The scenes of the run wizard's variable page and the run dialog in its phases.
std::vector<std::pair<QString, GalleryScene>> runDialogGalleryScenes();

// The run dialog over `values` (its context and layout flag), run to its end and turned to the
// list of outputs.
void showGalleryRunOutputs(const SharedRunValues &values);

// Answers the temporary directory and the wake lock a run dialog asks for, in this process.
void connectGalleryRunPlatform();

} // namespace qv::dev
