#pragma once

#include "gallery_editor_scenes.h"

#include "services/ui/shared_run_hooks.h"

namespace qv::dev {

// The scenes of the run wizard's variable page and the run dialog in its phases.
std::vector<std::pair<QString, GalleryScene>> runDialogGalleryScenes();

// The run dialog over `values` (its context and layout flag), run to its end and turned to the
// list of outputs.
void showGalleryRunOutputs(const SharedRunValues &values);

// A CSV loaded with a first run's load settings, its columns matched to the pipeline's input.
std::pair<std::shared_ptr<RuntimeRecord>, std::shared_ptr<InputSource>> matchedCsv(const QByteArray &csv,
                                                                                   const Pipeline &pipeline);

// Answers the temporary directory and the wake lock a run dialog asks for, in this process.
void connectGalleryRunPlatform();

} // namespace qv::dev
