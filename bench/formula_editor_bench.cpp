// One keystroke in the formula editor page: a 2,000-character formula with 40 column chips, a
// character typed at the end and taken away again. Each keystroke rebuilds the display spans and
// the palette and repaints the input; parsing and evaluation wait for the validation timer and are
// left out (the timer is cancelled after every keystroke).

#include "core/formula/editor/formula_editor_page.h"
#include "core/formula/reference_chars.h"
#include "ui/common/keyed_debounce.h"
#include "ui/common/theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Editor {
    QList<qv::ColumnDefinition> columns;
    std::unique_ptr<qv::FormulaEditorPage> page;
};

Editor &editor()
{
    static Editor e = [] {
        Editor e;
        QString formula;
        for (int i = 0; i < 40; ++i) {
            const QString id = QStringLiteral("c%1").arg(i);
            e.columns.append(qv::ColumnDefinition(QStringLiteral("Column %1").arg(i), qv::ColumnType::number, id));
            formula += QStringLiteral("COLUMN(\"%1\") * 2 + ").arg(id);
        }
        // Padded up to 2,000 editor characters, in which each reference call is one character.
        QString padded = formula;
        const auto editorLength = [](const QString &f) {
            qv::ReferenceMap map;
            char16_t next = qv::kFirstReferenceChar;
            return qv::formulaToEditorText(f, map, next).size();
        };
        while (editorLength(padded) < 1999)
            padded += QStringLiteral("SUM(1, 2.5, \"text\") + ");
        padded = padded.left(padded.size() - (editorLength(padded) - 1999));
        padded += QStringLiteral("1");
        e.page = std::make_unique<qv::FormulaEditorPage>(e.columns, QList<qv::ColumnDefinition>{}, false, padded,
                                                         [](const QString &) {});
        e.page->resize(800, 900);
        e.page->show();
        QCoreApplication::processEvents();
        return e;
    }();
    return e;
}

void keystroke(QWidget *input, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(input, &press);
}

void BM_FormulaEditorKeystroke(benchmark::State &state)
{
    Editor &e = editor();
    qv::ReferenceChipTextEdit *input = e.page->input();
    input->setFocus();
    input->setCursorPosition(int(input->text().size()));
    bool typed = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (typed)
            keystroke(input, Qt::Key_Backspace, QString());
        else
            keystroke(input, Qt::Key_A, QStringLiteral("a"));
        input->viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        typed = !typed;
        qv::cancelDebounce(qv::FormulaEditorPage::kDebounceTag);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["chars"] = double(input->text().size());
    state.counters["chips"] = double(input->chips().size());
}

} // namespace

BENCHMARK(BM_FormulaEditorKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qv::applyAppTheme(qv::buildAppTheme(qv::Brightness::Light));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    editor().page.reset();
    benchmark::Shutdown();
    return 0;
}
