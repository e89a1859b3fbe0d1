#pragma once

#include "core/formula/editor/reference_text_controller.h"
#include "core/formula/template_document.h"
#include "core/model/schema_context.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace qv {

// The template input of the HTTP request and AI prompt editors (key "column_aware_input"). When it
// opens it turns the document's column and variable placeholders into reference characters shown
// as chips; then it edits the document's text in place. Typing "@" (or moving the caret just after
// an "@") opens a chooser of the schema's columns and variables, whose choice replaces the "@" by
// that reference. The owner turns the document back into a template with templateToText.
class ColumnAwareInput : public QWidget {
    Q_OBJECT
public:
    // `maxLines` none: the input fills the height it is given and grows without limit.
    // `autofocus`: the input takes the focus when it is first shown. `hintPrefix` goes before the
    // hint. `controller` (may be null) is the caller's and stays the caller's.
    ColumnAwareInput(const SchemaContext &schema, TemplateDocument &document, std::optional<int> maxLines,
                     bool autofocus, std::optional<QString> hintPrefix = std::nullopt,
                     ReferenceTextController *controller = nullptr, QWidget *parent = nullptr);
    ~ColumnAwareInput() override;

    static inline const QString kHint = QStringLiteral("Type an at sign(@) to use columns and variables.");

    ReferenceTextController *controller() const { return m_controller; }
    ReferenceChipTextEdit *input() const { return m_input; }
    const QList<ReferenceSpan> &spans() const { return m_spans; }
    bool isChooserOpen() const { return m_chooserOpen; }

    // Replaces the "@" before the caret by the reference (id, isVariable), reusing its character
    // when the document has one. A 41st distinct reference is refused with a message.
    void insertTemplateReference(const QString &id, bool isVariable);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void textChanged();
    void buildSpans(const QString &text);
    QCoro::Task<void> chooseReference();

    QList<ColumnDefinition> m_columns;
    QList<ColumnDefinition> m_variables;
    bool m_wide;
    TemplateDocument *m_document;
    bool m_autofocus;
    std::unique_ptr<ReferenceTextController> m_own;
    QPointer<ReferenceTextController> m_controller;
    QMetaObject::Connection m_listener;
    ReferenceChipTextEdit *m_input;
    QList<ReferenceSpan> m_spans;
    bool m_chooserOpen = false;
    bool m_picked = false;
    bool m_shown = false;
};

} // namespace qv
