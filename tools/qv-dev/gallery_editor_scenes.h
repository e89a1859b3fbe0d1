#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include <memory>

namespace qv {
class Navigator;
class PipelineEditor;
struct Pipeline;
}

namespace qv::dev {

using GalleryScene = std::function<void(Navigator *nav, QWidget *context, bool wide)>;

// The scenes of the pipeline editor and its dialogs.
std::vector<std::pair<QString, GalleryScene>> editorGalleryScenes();

// The editor of `pipeline` as the window shows it, on tab `tab`: a full page (narrow) or embedded
// at the right of a list of cards (wide).
PipelineEditor *showGalleryEditor(Navigator *nav, bool wide, int tab, std::shared_ptr<Pipeline> pipeline);

} // namespace qv::dev
