#pragma once

#include "gallery_editor_scenes.h"

namespace qv::dev {

// The scenes of the run wizard's variable page and the run dialog in its phases.
std::vector<std::pair<QString, GalleryScene>> runDialogGalleryScenes();

} // namespace qv::dev
