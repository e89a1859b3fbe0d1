#pragma once

namespace qv {

// A host plug-in: an object that answers one or more channels. Plug-ins are owned by their
// registrar and live as long as the registry that handed the registrar out.
class Plugin {
public:
    virtual ~Plugin() = default;
};

} // namespace qv
