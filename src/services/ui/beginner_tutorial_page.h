#pragma once

#include "services/ui/screen_links.h"

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace qv {

// The built-in beginner tutorial, Markdown; its pictures are named "resource:assets/begin_N.png".
QString beginnerTutorialMarkdown();

// A full page titled "Beginner Tutorial" that shows a Markdown text, not selectable; its pictures
// come from the application assets and its links open in the external browser.
class BeginnerTutorialPage : public QWidget {
    Q_OBJECT
public:
    BeginnerTutorialPage(QString markdown, ScreenLinks links, QWidget *parent = nullptr);

    ::QTextBrowser *view() const { return m_view; }

private:
    ScreenLinks m_links;
    ::QTextBrowser *m_view = nullptr;
};

} // namespace qv
