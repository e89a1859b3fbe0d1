#pragma once

#include "gallery_editor_scenes.h"

#include "core/model/pipeline.h"

#include <QList>

namespace qv::dev {

// The scenes of the home page, its pipeline sheet and the details dialog.
std::vector<std::pair<QString, GalleryScene>> homeGalleryScenes();

// The home page listing `pipelines` (kept in memory; nothing is sent or stored). Returns the page.
QWidget *openGalleryHome(Navigator *nav, QList<Pipeline> pipelines);

} // namespace qv::dev
