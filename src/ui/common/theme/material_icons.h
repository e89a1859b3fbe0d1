/*
 * Names icon glyphs by their code points and turns one into text that a widget can show. The
 * constants are plain char16_t values, and glyph() wraps one in a QString; the text shows as an
 * icon only when drawn in the icon font, so the caller sets that font on whatever displays it.
 */
#pragma once

#include <QString>

namespace qv::icons {

// Code points of the Material Icons font (see iconFont()).
inline constexpr char16_t kAdd = 0xE145;
inline constexpr char16_t kClose = 0xE5CD;
inline constexpr char16_t kCheck = 0xE5CA;
inline constexpr char16_t kArrowBack = 0xE5C4;
inline constexpr char16_t kArrowForward = 0xE5C8;
inline constexpr char16_t kError = 0xE000;
inline constexpr char16_t kInfo = 0xE88E;
inline constexpr char16_t kDelete = 0xE872;
inline constexpr char16_t kEdit = 0xE3C9;
inline constexpr char16_t kSearch = 0xE8B6;
inline constexpr char16_t kSettings = 0xE8B8;
inline constexpr char16_t kMoreVert = 0xE5D4;
inline constexpr char16_t kExpandMore = 0xE5CF;
inline constexpr char16_t kChevronRight = 0xE5CC;
inline constexpr char16_t kPlay = 0xE037;
inline constexpr char16_t kShare = 0xE80D;
inline constexpr char16_t kCopy = 0xE14D;
inline constexpr char16_t kTable = 0xE265;
inline constexpr char16_t kFilter = 0xE152;
inline constexpr char16_t kSort = 0xE164;
inline constexpr char16_t kFunctions = 0xE24A;
inline constexpr char16_t kTextFields = 0xE262;
inline constexpr char16_t kNumbers = 0xEAC7;
inline constexpr char16_t kCalendar = 0xE935;
inline constexpr char16_t kSchedule = 0xE8B5;
inline constexpr char16_t kHelpOutline = 0xE8FD;
inline constexpr char16_t kCancel = 0xE5C9;
inline constexpr char16_t kLightMode = 0xE518;
inline constexpr char16_t kDarkMode = 0xE51C;
inline constexpr char16_t kAccountCircle = 0xE853;
inline constexpr char16_t kLogin = 0xEA77;
inline constexpr char16_t kRename = 0xE9A2; // drive_file_rename_outline

// Returns a string of exactly one UTF-16 unit. That is enough for the constants above: they lie
// from 0xE000 up, just past the surrogate range 0xD800 to 0xDFFF.
inline QString glyph(char16_t codePoint)
{
    return QString(QChar(codePoint));
}

} // namespace qv::icons
