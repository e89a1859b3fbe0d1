#pragma once
// What the parts of ReferenceChipTextEdit share: its metrics in pixels and the character tests its
// layout, keys and painting agree on. Only the editor's own sources include this.
#include <QChar>
#include <QColor>
#include <QString>

namespace qv::chip_edit {

inline constexpr int kFrame = 2;       // the border, 2 pixels while focused
inline constexpr int kPadX = 12;       // text inset from the border, left and right
inline constexpr int kPadY = 6;        // above the first line and below the last
inline constexpr int kBelow = 3;       // every element rests this far above its line's bottom
inline constexpr int kChipBand = 24;   // room for a chip in every line, so lines keep their height
inline constexpr int kChipGap = 1;     // space either side of a chip
inline constexpr int kUndoLimit = 200; // undo steps kept
inline constexpr qreal kRadius = 8;

inline bool isHighSurrogateAt(const QString &s, int i)
{
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
}

inline bool isLowSurrogateAt(const QString &s, int i)
{
    return i > 0 && i < s.size() && s[i].isLowSurrogate() && s[i - 1].isHighSurrogate();
}

inline bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

inline QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace qv::chip_edit
