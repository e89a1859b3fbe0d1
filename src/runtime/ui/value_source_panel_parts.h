#pragma once

// Small pieces shared by the value source panel and the editors it opens.

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv {

class LoadingOverlay;
class OutlinedField;
class TabbedPageScaffold;

// A field that cannot be typed into and opens an editor when clicked or activated from the keyboard.
class SummaryField : public QWidget {
    Q_OBJECT
public:
    SummaryField(const QString &label, const QString &text, char16_t icon, QWidget *parent = nullptr);

    OutlinedField *field() const { return m_field; }
    QString text() const;

signals:
    void activated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OutlinedField *m_field;
};

// A box with a 1-pixel border in the theme's outline colour and rounded corners.
class OutlineBox : public QFrame {
    Q_OBJECT
public:
    explicit OutlineBox(int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};

QLabel *styledLabel(const QString &text, const char *style, QWidget *parent);

// Moves the keyboard focus away from every field.
void dropKeyboardFocus();

// The frame of the AI prompt pages, built into `page`: a loading cover around a scaffold with the
// tabs "Prompt" and "Config & Test" (a dialog of 600 x at most 800 when `wide`).
struct AiPageFrame {
    TabbedPageScaffold *scaffold = nullptr;
    LoadingOverlay *overlay = nullptr;
};
AiPageFrame buildAiPageFrame(QWidget *page, bool wide, QWidget *promptTab, QWidget *testTab,
                             std::function<QCoro::Task<void>(QWidget *)> onSave, std::function<bool()> canSave = {});

// A switch row (its title, then the switch with a view key) whose changes reach `onToggled` queued
// on `receiver` (so that the handler may rebuild the view that holds the switch).
class SwitchRow;
SwitchRow *queuedSwitchRow(const QString &key, const QString &title, bool checked, QWidget *parent, QObject *receiver,
                           std::function<void(bool)> onToggled);

// The options of a help text: a dialog of `width` in the wide layout, else a full-height sheet with
// a drag handle; only "Done", which closes it.
struct AppDialogOptions;
AppDialogOptions helpDialogOptions(int width);

// Awaits an AI request. A failure (no answer, an unreadable one) is printed with `what`, its text
// goes to `failure` and the result is none.
template <typename T>
QCoro::Task<std::optional<T>> guardedAiRequest(QCoro::Task<T> task, const char *what, QString *failure)
{
    try {
        T answer = co_await task;
        co_return answer;
    } catch (const std::exception &e) {
        *failure = QString::fromUtf8(e.what());
        std::printf("%s failed: %s\n", what, e.what());
        std::fflush(stdout);
    }
    co_return std::nullopt;
}

// The "Test result" title with the "Run" button (returned) at its end, and the hint under it.
QPushButton *addTestResultHeader(QVBoxLayout *column, QWidget *parent);

// Glyphs of the icon font used by these screens.
namespace valueSourceIcons {
inline constexpr char16_t kLink = 0xE157;
inline constexpr char16_t kAutoAwesome = 0xE65F;
inline constexpr char16_t kOpenInFull = 0xF1CE;
inline constexpr char16_t kImage = 0xE3F4;
} // namespace valueSourceIcons

} // namespace qv
