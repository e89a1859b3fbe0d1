#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace qv {
class Navigator;
}

namespace qv::dev {

using GalleryScene = std::function<void(Navigator *nav, QWidget *context, bool wide)>;

// The scenes of the pipeline editor and its dialogs.
std::vector<std::pair<QString, GalleryScene>> editorGalleryScenes();

} // namespace qv::dev
