#pragma once

#include "core/formula/editor/formula_input_option.h"
#include "core/formula/editor/reference_text_controller.h"
#include "core/formula/formula_context.h"
#include "core/formula/formula_parser.h"
#include "core/formula/parsed_formula.h"
#include "core/model/column_definition.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QScrollArea;

namespace qv {

class FormulaOptionTile;
class TabbedPageScaffold;

// The screen on which a formula is written and tried out: the formula input (key "formula_input"),
// in which every column or variable reference is a chip, text literals are green, numbers blue and
// the part that does not parse has a wavy red underline; a status line with the parse error, the
// value on the test values or a hint; and a palette of the columns, variables and functions whose
// names contain the word at the caret. Save hands back "=" and the expression with references
// written COLUMN("id") and VAR("id"); Cancel calls nothing.
//
// The display and the palette follow every keystroke; the parse, the error marking and the preview
// follow 200 ms after the last change, under one debounce tag for the whole application.
class FormulaEditorPage : public QWidget {
    Q_OBJECT
public:
    // `formula` is the expression without its "=", references in stored form. `testValues` belong
    // to the caller, which keeps them; null: the page keeps its own.
    FormulaEditorPage(QList<ColumnDefinition> columns, QList<ColumnDefinition> variables, bool asDialog,
                      const QString &formula, std::function<void(const QString &)> onSave,
                      FormulaVariables *testValues = nullptr, QWidget *parent = nullptr);
    ~FormulaEditorPage() override;

    static inline const QString kDebounceTag = QStringLiteral("validate-deboncer");
    static constexpr int kValidationDelayMs = 200;

    // The editor text: the expression with one reference character per distinct reference.
    const QString &text() const { return m_text; }
    const ReferenceMap &referenceMap() const { return m_references; }
    const QList<FormulaInputOption> &allOptions() const { return m_allOptions; }
    QList<FormulaInputOption> visibleOptions() const;
    const QString &word() const { return m_word; }
    std::pair<int, int> wordRange() const { return {m_wordStart, m_wordEnd}; }
    // Both ends included.
    std::optional<std::pair<int, int>> errorRange() const { return m_errorRange; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &preview() const { return m_preview; }
    QString statusText() const;
    const FormulaVariables &testValues() const { return *m_testValues; }

    ReferenceChipTextEdit *input() const { return m_input; }
    ReferenceTextController *controller() const { return m_controller; }
    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    QList<FormulaOptionTile *> tiles() const { return m_tiles; }
    QWidget *palette() const;

    // Replaces the word at the caret by the option, as a click on its tile does.
    void insertOption(const FormulaInputOption &option);
    // Validates the text now, as the timer does when it fires.
    void validate();
    // The stored form of the editor text, "=" included.
    QString storedFormula() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPalette(QWidget *paletteBody);
    void textChanged();
    void rebuildDisplay(int caret);
    void setWord(const QString &word, int start, int end);
    void updateStatus();
    void computePreview(const ParsedFormula &parsed);
    void save();

    QList<ColumnDefinition> m_columns;
    QList<ColumnDefinition> m_variables;
    bool m_asDialog;
    std::function<void(const QString &)> m_onSave;
    std::shared_ptr<FormulaVariables> m_testValues;

    QString m_text;
    ReferenceMap m_references;
    char16_t m_nextReference = kFirstReferenceChar;
    QList<FormulaInputOption> m_allOptions;
    QList<bool> m_visible;
    QString m_word;
    int m_wordStart = 0;
    int m_wordEnd = 0;
    std::optional<std::pair<int, int>> m_errorRange;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_preview;

    ReferenceTextController *m_controller = nullptr;
    ReferenceChipTextEdit *m_input = nullptr;
    QLabel *m_status = nullptr;
    QScrollArea *m_paletteArea = nullptr;
    QList<FormulaOptionTile *> m_tiles;
    TabbedPageScaffold *m_scaffold = nullptr;
    bool m_focused = false;
};

} // namespace qv
