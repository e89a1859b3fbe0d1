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

// One picture of `qv-dev gallery`: builds a screen over the home stand-in `context`.
using GalleryScene = std::function<void(Navigator *nav, QWidget *context, bool wide)>;

// The account, settings, sharing, shared-pipeline and demo screens. No scene touches the network.
std::vector<std::pair<QString, GalleryScene>> accountGalleryScenes();

} // namespace qv::dev
