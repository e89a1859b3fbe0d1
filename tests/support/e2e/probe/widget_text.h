#pragma once
// What the probe reads as a widget's text, shared by its queries and its fit checks.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

namespace qv::probe {

inline QString plainLabelText(const QLabel *label)
{
    const QString t = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(t)))
        return QTextDocumentFragment::fromHtml(t).toPlainText();
    return t;
}

// The text a person reads on the widget.
inline QString widgetText(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return plainLabelText(l);
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *e = qobject_cast<const QTextEdit *>(w))
        return e->toPlainText();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        return e->toPlainText();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (w->isWindow())
        return w->windowTitle();
    // A text editor of its own kind tells its text to input methods.
    if (w->testAttribute(Qt::WA_InputMethodEnabled) && w->inputMethodQuery(Qt::ImEnabled).toBool())
        return w->inputMethodQuery(Qt::ImSurroundingText).toString();
    return {};
}

inline QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

} // namespace qv::probe
