#pragma once

#include "ui/common/kit/reference_chip_text_edit.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace qv {

using ReferenceSpan = ReferenceChipTextEdit::Span;

// The text, the selection and the display spans of a reference-chip input. An input view binds its
// editor to a controller, which may belong to the view's owner and outlive the view. The editor
// draws the spans in place of the plain text.
class ReferenceTextController : public QObject {
    Q_OBJECT
public:
    ReferenceTextController(const QString &text, QList<ReferenceSpan> spans, QObject *parent = nullptr);
    ~ReferenceTextController() override;

    // The text the controller was made with.
    const QString &initialText() const { return m_initialText; }
    const QList<ReferenceSpan> &spans() const { return m_spans; }
    // Hands the spans to the bound editor; not a change of the value.
    void setSpans(const QList<ReferenceSpan> &spans);

    const QString &text() const { return m_text; }
    // The selection: the base stays where it began, the extent is the caret.
    int selectionBase() const { return m_base; }
    int selectionExtent() const { return m_extent; }
    // The text with the caret at its end.
    void setText(const QString &text);
    void setValue(const QString &text, int base, int extent);

    // A new controller made from this one's initial text and spans.
    std::unique_ptr<ReferenceTextController> copy() const;

    // Binds `edit` (nullptr: none): it takes the controller's text, selection and spans, and the
    // user's changes in it become the controller's.
    void bind(ReferenceChipTextEdit *edit);
    ReferenceChipTextEdit *boundEdit() const { return m_edit; }

signals:
    // The text or the selection changed, by the user or through setValue.
    void changed();

private:
    void takeFromEdit();

    QString m_initialText;
    QList<ReferenceSpan> m_spans;
    QString m_text;
    int m_base = 0;
    int m_extent = 0;
    QPointer<ReferenceChipTextEdit> m_edit;
    QMetaObject::Connection m_editConnection;
};

} // namespace qv
