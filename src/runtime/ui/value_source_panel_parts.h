#pragma once

// Small pieces shared by the value source panel and the editors it opens.

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

class QLineEdit;

#include <functional>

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

// Glyphs of the icon font used by these screens.
namespace valueSourceIcons {
inline constexpr char16_t kLink = 0xE157;
inline constexpr char16_t kAutoAwesome = 0xE65F;
inline constexpr char16_t kOpenInFull = 0xF1CE;
inline constexpr char16_t kImage = 0xE3F4;
} // namespace valueSourceIcons

} // namespace qv
