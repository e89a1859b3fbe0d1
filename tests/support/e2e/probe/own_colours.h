#pragma once
// The colours widgets were given for themselves (not the application's palette or style sheet):
// what has to change with them when the theme changes. Shared by the probe and widget tests.
#include <QAbstractItemView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QWidget>

namespace qv::probe {

// Colours named in a style sheet or a rich text: #rgb, #rrggbb, #aarrggbb, rgb(...) and rgba(...),
// without their alpha.
inline void addColoursNamedIn(const QString &text, QSet<QRgb> &out)
{
    static const QRegularExpression named(
        QStringLiteral(R"(#([0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b|rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+))"));
    for (auto it = named.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0) {
            QString hex = m.captured(1);
            if (hex.size() == 8)
                hex = hex.mid(2); // #aarrggbb
            const QColor c(QLatin1Char('#') + hex);
            if (c.isValid())
                out.insert(c.rgb() & 0xFFFFFF);
        } else {
            out.insert(qRgb(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()) & 0xFFFFFF);
        }
    }
}

inline void addBrush(const QBrush &brush, QSet<QRgb> &out)
{
    if (brush.style() != Qt::NoBrush)
        out.insert(brush.color().rgb() & 0xFFFFFF);
}

inline void addFormat(const QTextFormat &format, QSet<QRgb> &out)
{
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        addBrush(format.foreground(), out);
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        addBrush(format.background(), out);
    if (format.hasProperty(QTextFormat::FrameBorderBrush))
        addBrush(format.brushProperty(QTextFormat::FrameBorderBrush), out);
}

inline void addDocument(const QTextDocument *document, QSet<QRgb> &out)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        addFormat(block.blockFormat(), out);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            addFormat(it.fragment().charFormat(), out);
        // A highlighter's formats live in the layout, not in the text.
        if (const QTextLayout *layout = block.layout())
            for (const QTextLayout::FormatRange &range : layout->formats())
                addFormat(range.format, out);
    }
    for (const QTextFrame *frame : document->rootFrame()->childFrames())
        addFormat(frame->frameFormat(), out);
}

// The colours `w` itself was given, as RGB without alpha: its style sheet's, its text document's
// formats, its rich text's and its items'. Not its palette: the style sheet keeps palettes of its
// own in widgets, with roles it does not paint from left as they were.
inline QSet<QRgb> ownColours(const QWidget *w)
{
    QSet<QRgb> out;
    addColoursNamedIn(w->styleSheet(), out);
    if (auto *label = qobject_cast<const QLabel *>(w); label && label->textFormat() != Qt::PlainText)
        addColoursNamedIn(label->text(), out);
    if (auto *edit = qobject_cast<const QTextEdit *>(w))
        addDocument(edit->document(), out);
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        addDocument(edit->document(), out);
    if (auto *view = qobject_cast<const QAbstractItemView *>(w); view && view->model()) {
        const QAbstractItemModel *model = view->model();
        // Enough rows for a screen's preview; a long table is not walked whole.
        for (int r = 0; r < std::min(model->rowCount(), 200); ++r)
            for (int c = 0; c < std::min(model->columnCount(), 20); ++c)
                for (int role : {int(Qt::ForegroundRole), int(Qt::BackgroundRole)}) {
                    const QVariant v = model->data(model->index(r, c), role);
                    if (v.canConvert<QBrush>())
                        addBrush(v.value<QBrush>(), out);
                }
    }
    return out;
}

// The own colours of `root` and all its descendants.
inline QSet<QRgb> ownColoursWithin(const QWidget *root)
{
    QSet<QRgb> out = ownColours(root);
    for (const QWidget *w : root->findChildren<QWidget *>())
        out.unite(ownColours(w));
    return out;
}

} // namespace qv::probe
