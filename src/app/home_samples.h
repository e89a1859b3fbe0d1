#pragma once

#include "services/ui/screen_links.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace qv {

// What the landing buttons take from the built-in demos: the first demo's shared-pipeline
// document (its JSON text), or none when no demo is built in.
std::optional<QString> firstSampleDocument();

// The beginner tutorial as a page ("Beginner Tutorial"); its links open through `links`.
QWidget *newBeginnerTutorialPage(const ScreenLinks &links);

} // namespace qv
