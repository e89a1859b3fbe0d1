/*
 * Reads the date and time letters of a number format code to tell whether it shows a number, a
 * date or a time, and supplies the codes that built-in format ids stand for. One scan gathers the
 * letters into a list of groups, passing over literal text, and a second pass settles m by its
 * neighbours in that list, since it can mean month or minutes. The two classifiers each run this
 * scan afresh; no state is kept between calls.
 */
#include "tables/xlsx/xlsx_number_format.h"

#include <vector>

namespace qv {

namespace {

// Both flags can be set at once: m/d/yy h:mm sets date through its first three groups and time
// through h and the m after it.
struct Letters {
    bool date = false;
    bool time = false;
};

Letters scanLetters(QStringView code)
{
    // Collect the runs of date letters in order, then settle "m" by its neighbours.
    std::vector<char16_t> groups;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = code[i].toLower().unicode();
        // The inner loop stops on the closing quote and the outer step passes it; an unclosed
        // quote runs to the end of the code.
        if (c == u'"') {
            ++i;
            while (i < n && code[i] != u'"')
                ++i;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            qsizetype j = i + 1;
            while (j < n && code[j] != u']')
                ++j;
            const QStringView inner = code.mid(i + 1, j - i - 1);
            // One letter repeated, as in [h] or [mm], can be elapsed time; [Red] mixes letters, so
            // its d does not make the code a date.
            bool elapsed = !inner.isEmpty();
            for (QChar q : inner)
                if (q.toLower() != inner[0].toLower())
                    elapsed = false;
            if (elapsed) {
                const char16_t e = inner[0].toLower().unicode();
                if (e == u'h' || e == u'm' || e == u's')
                    groups.push_back(e == u'm' ? u'M' : e); // 'M': elapsed minutes, never a month
            }
            i = j;
            continue;
        }
        if (c == u'a') {
            // AM/PM and A/P markers hold letters that are no date fields.
            if (code.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
                // The loop's own step adds the fifth character. Left in, the two letters m of the
                // marker in h:mm AM/PM would form groups with no h before or s after them and turn
                // the code into a date.
                i += 4;
                continue;
            }
            if (code.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
                i += 2;
                continue;
            }
        }
        if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's') {
            // A repeated letter is one group, so mmm-yy gives just m and y.
            if (groups.empty() || i == 0 || code[i - 1].toLower() != code[i].toLower())
                groups.push_back(c);
        }
    }
    Letters l;
    for (size_t k = 0; k < groups.size(); ++k) {
        const char16_t g = groups[k];
        if (g == u'y' || g == u'd') {
            l.date = true;
        } else if (g == u'h' || g == u's' || g == u'M') {
            l.time = true;
        } else if (g == u'm') {
            // Separators are not in the list, so in h:mm the m directly follows h, and in mm:ss it
            // directly precedes s; in mmm-yy neither holds and m is a month.
            const bool afterHour = k > 0 && (groups[k - 1] == u'h');
            const bool beforeSecond = k + 1 < groups.size() && groups[k + 1] == u's';
            if (afterHour || beforeSecond)
                l.time = true;
            else
                l.date = true;
        }
    }
    return l;
}

} // namespace

NumberFormatKind numberFormatKind(QStringView code)
{
    const Letters l = scanLetters(code);
    // Date is tested first, so m/d/yy h:mm is a Date although it shows hours too.
    if (l.date)
        return NumberFormatKind::Date;
    if (l.time)
        return NumberFormatKind::Time;
    return NumberFormatKind::Number;
}

bool numberFormatShowsTime(QStringView code)
{
    return scanLetters(code).time;
}

QString builtinNumberFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/??");
    case 14: return QStringLiteral("mm-dd-yy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yy h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mmss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return {};
    }
}

} // namespace qv
