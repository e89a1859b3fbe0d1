#pragma once

#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"

#include <QFrame>

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace qv {

// Fills `screen` with the frame `fields` describe (in its own dialog card in the dialog form).
inline TabbedPageScaffold *frameScreen(QWidget *screen, const TabbedPageScaffold::Fields &fields)
{
    auto *scaffold = new TabbedPageScaffold(fields, screen);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold, 0, fields.asDialog ? Qt::AlignCenter : Qt::Alignment());
    // The frame draws its own card, so openScreen places the screen as it is.
    if (fields.asDialog)
        screen->setProperty("qvOwnDialogFrame", true);
    return scaffold;
}

// Fills `screen` with the frame of an account screen without Cancel and Save: titled, tab-bar
// elevation 5, in its own dialog card of `width` x at most `maxHeight` when `asDialog`.
inline TabbedPageScaffold *frameAccountScreen(QWidget *screen, bool asDialog, const QString &title, QWidget *body,
                                              int width, int maxHeight, bool scrollable = false)
{
    TabbedPageScaffold::Fields f;
    f.asDialog = asDialog;
    f.showActions = false;
    f.title = title;
    f.body = body;
    f.dialogWidth = width;
    f.dialogMaxHeight = maxHeight;
    f.scrollable = scrollable;
    f.tabBarElevation = 5;
    return frameScreen(screen, f);
}

// A hairline between sections, in the theme's outline variant colour.
inline QFrame *sectionDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    setSchemeStyleSheet(line, [](const ColorScheme &c) {
        return QStringLiteral("QFrame { background: %1; border: none; }").arg(c.outlineVariant.name());
    });
    return line;
}

} // namespace qv
