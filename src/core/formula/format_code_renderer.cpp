/*
 * Keeps one renderer for the whole process in a function-local static, built on first use whatever
 * the initialisation order.
 */
#include "core/formula/format_code_renderer.h"

namespace qv {

namespace {
FormatCodeRenderer &storage()
{
    static FormatCodeRenderer renderer;
    return renderer;
}
} // namespace

void setFormatCodeRenderer(FormatCodeRenderer renderer) { storage() = std::move(renderer); }

const FormatCodeRenderer &formatCodeRenderer() { return storage(); }

} // namespace qv
