#pragma once

#include "gallery_editor_scenes.h"

namespace qv::dev {

// The scenes of the run set-up pages, the sheet choice, the load overlay and the result view.
std::vector<std::pair<QString, GalleryScene>> runGalleryScenes();

} // namespace qv::dev
