#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace qv {

inline constexpr int kResultColumnWidth = 200;
inline constexpr int kResultCellPadding = 10; // left and right of every cell
inline constexpr int kResultCellMaxLines = 10;
inline constexpr int kResultImageBox = 200;

// The lines a cell shows of `text` at `width`: at most `maxLines`, the last one cut with "…" when
// text is left over.
QStringList resultCellLines(const QString &text, const QFont &font, int width, int maxLines = kResultCellMaxLines);

} // namespace qv
