#pragma once

#include "gallery_editor_scenes.h"

namespace qv::dev {

// The scenes of the home page, its pipeline sheet and the details dialog.
std::vector<std::pair<QString, GalleryScene>> homeGalleryScenes();

} // namespace qv::dev
