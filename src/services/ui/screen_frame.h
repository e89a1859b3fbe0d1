#pragma once

#include "ui/common/tabbed_page_scaffold.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace qv {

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
    auto *scaffold = new TabbedPageScaffold(f, screen);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold, 0, asDialog ? Qt::AlignCenter : Qt::Alignment());
    // The frame draws its own card, so openScreen places the screen as it is.
    if (asDialog)
        screen->setProperty("qvOwnDialogFrame", true);
    return scaffold;
}

} // namespace qv
