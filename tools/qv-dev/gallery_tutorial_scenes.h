#pragma once

#include "gallery_editor_scenes.h"

namespace qv::dev {

// The scenes the beginner tutorial shows, on the tutorial's own pipeline ("Top 10 per genre" over
// the sample tracks): its input, its two stages, its output, the matching of tracks.csv and the
// finished run.
std::vector<std::pair<QString, GalleryScene>> tutorialGalleryScenes();

} // namespace qv::dev
