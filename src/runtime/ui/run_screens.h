#pragma once

namespace qv {

class BinaryMessenger;

// Connects the run screens at start-up: the platform plug-ins the run dialog uses (wake lock,
// temporary directory) and the shared-pipeline page's entries into the run wizard.
void installRunScreens(BinaryMessenger &messenger);

} // namespace qv
