#pragma once

namespace qv {

// The wide layout (sub-screens as dialogs over the current screen) is for a large landscape
// window: wider than 1000 logical pixels and less high than 0.8 times its width. Both tests are
// strict, so exactly 1000 wide or exactly 0.8 is narrow.
constexpr bool isWideLayout(double width, double height)
{
    return width > 1000.0 && height < 0.8 * width;
}

} // namespace qv
