#pragma once

#include "gallery_editor_scenes.h"

namespace qv::dev {

// The scenes of the stage configuration editors, their dialogs and the format pickers.
std::vector<std::pair<QString, GalleryScene>> stageEditorGalleryScenes();

} // namespace qv::dev
