#pragma once

#include <QRect>

#include <optional>

namespace qv {

// Where a centred modal card stands in the free part of the window. It opens centred; once the
// person has acted in it (settle()), its top edge stays where it is while its content grows or
// shrinks, so that nothing moves from under the pointer: it grows downward and rises only as far
// as the free part's bottom makes it. Another free part (the window resized) centres it again.
class CardPlacement {
public:
    // The card's place for its `size` (no larger than `free`) inside `free`.
    QRect place(const QRect &free, QSize size);
    void settle() { m_settled = true; }
    bool settled() const { return m_settled; }

private:
    bool m_settled = false;
    std::optional<int> m_top;
    QRect m_free;
};

} // namespace qv
