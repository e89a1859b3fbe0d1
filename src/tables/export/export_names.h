#pragma once

#include <QString>

#include <functional>

namespace qv {

// Output file names and sheet names as the file system and the workbook format accept them.

// A file name that is one safe path component: path separators, control characters and ".." are
// replaced by "_"; an empty name becomes "output".
QString safeFileName(const QString &name);

// A valid worksheet name: the characters []:*?/\ and control characters replaced by "_", an
// apostrophe at either end replaced too, at most 31 characters; empty becomes "Sheet".
QString validSheetName(const QString &name);

// `base` + `suffix` when `taken` refuses it for no candidate, else the first free of
// base + " (2)" + suffix, base + " (3)" + suffix, ...; base is shortened so the whole name stays
// within `maxBaseLength` characters before the suffix (0 = no limit).
QString firstFreeName(const QString &base, const QString &suffix, const std::function<bool(const QString &)> &taken,
                      qsizetype maxBaseLength = 0);

// The longest file name the common file systems take, in bytes of UTF-8.
inline constexpr qsizetype kMaxFileNameBytes = 255;

// firstFreeName for a file name: the whole name, counter and suffix included, within
// kMaxFileNameBytes bytes of UTF-8; base is cut at a character boundary, the suffix kept whole.
QString firstFreeFileName(const QString &base, const QString &suffix,
                          const std::function<bool(const QString &)> &taken);

} // namespace qv
