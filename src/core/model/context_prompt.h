#pragma once

#include <QString>

#include <optional>

namespace qv {

// An AI text prompt in context mode, stored as one text: "[FIRST]", optionally "[KEY::" + column id
// + "]", the prompt for the first row of a key, "[END]", the prompt for every later row of that key.
struct ContextPrompt {
    QString first;
    QString following;
    std::optional<QString> key; // a column id whose value groups the rows

    bool operator==(const ContextPrompt &) const = default;
};

// None unless `text` starts with "[FIRST]". The rest is split at every "[END]": the first piece is
// the first prompt, the second the following one ("" without one; later pieces are ignored). A first
// piece that starts with "[KEY::" takes the key up to the first "]" on the same line (ids hold
// none), and the first prompt starts after it; without such a "]" there is no key.
std::optional<ContextPrompt> parseContextPrompt(const QString &text);

} // namespace qv
