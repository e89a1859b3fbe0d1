/*
 * Breaks a text into the lines a table cell can show, using QTextLayout for the wrapping and
 * QFontMetrics to cut the last line. An empty text gives an empty list.
 */
#include "runtime/ui/result_cell_layout.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace qv {

QStringList resultCellLines(const QString &text, const QFont &font, int width, int maxLines)
{
    const QChar ellipsis(0x2026);
    QString prepared = text;
    // Pairs go first, or "\r\n" would end up as two breaks. QTextLayout breaks at the line
    // separator, not at '\n'.
    prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator).replace(QLatin1Char('\r'), QChar::LineSeparator);
    QStringList lines;
    if (prepared.isEmpty())
        return lines;
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // With a limit of 10, the eleventh line is created only to learn that text is left over.
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        QString part = prepared.mid(line.textStart(), line.textLength());
        while (part.endsWith(QChar::LineSeparator))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    if (more && !lines.isEmpty()) {
        const QFontMetrics fm(font);
        QString rest = prepared.mid(lastStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        // If the rest fits once its breaks are spaces, as "a" and "b" do in "a b", nothing is
        // elided. The last line then gets the ellipsis by hand, giving "a…".
        QString last = fm.elidedText(rest, Qt::ElideRight, width);
        if (!last.endsWith(ellipsis))
            last = fm.elidedText(lines.last(), Qt::ElideRight, width - fm.horizontalAdvance(ellipsis)) + ellipsis;
        lines.last() = last;
    }
    return lines;
}

} // namespace qv
