/*
 * Loads the main window and checks its size, its minimum size, the hosted view and the registered
 * plug-ins, then how the application delegate handles the last window closing. The expected size
 * is read from the interface file itself, so a new size there needs no change here.
 */
#include "host/app_delegate.h"
#include "host/main_window.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qv {
namespace {

// The frame the interface file gives the main window.
QRect interfaceFileFrame()
{
    QFile file(QStringLiteral(QV_SOURCE_DIR "/src/host/main_window.ui"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Matches the first rect element whose four children stand in this order.
    static const QRegularExpression rect(
        QStringLiteral(R"(<rect>\s*<x>(\d+)</x>\s*<y>(\d+)</y>\s*<width>(\d+)</width>\s*<height>(\d+)</height>)"));
    const QRegularExpressionMatch m = rect.match(QString::fromUtf8(file.readAll()));
    if (!m.hasMatch())
        return {};
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

TEST(MainWindow, TakesTheInterfaceFilesSizeAndItsMinimumSize)
{
    const QRect expected = interfaceFileFrame();
    // A file that cannot be read or matched gives a default QRect of width 0, so the test stops
    // here.
    ASSERT_GE(expected.width(), 800);
    ASSERT_GE(expected.height(), 600);
    std::unique_ptr<MainWindow> window = MainWindow::loadFromInterfaceFile();
    EXPECT_EQ(window->size(), expected.size());
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    ASSERT_NE(window->viewController(), nullptr);
    EXPECT_EQ(window->centralWidget(), window->viewController()->view());
    EXPECT_EQ(window->viewController()->registry()->pluginNames().size(), 11);

    // Qt raises a size below the minimum, so 300 by 200 becomes 800 by 600.
    window->resize(300, 200);
    EXPECT_EQ(window->size(), QSize(800, 600));
}

// Hosting the view must not move or resize the window, whatever frame it was given.
TEST(MainWindow, KeepsItsFrameWhenItTakesTheView)
{
    for (const QRect frame : {QRect(120, 80, 900, 700), QRect(0, 0, 1600, 1000)}) {
        MainWindow window;
        window.setGeometry(frame);
        window.awakeFromNib();
        EXPECT_EQ(window.geometry(), frame);
    }
}

TEST(AppDelegate, ClosingTheLastWindowQuits)
{
    AppDelegate delegate;
    EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Qt's default is already true; clearing it first makes the last check depend on attach().
    application->setQuitOnLastWindowClosed(false);
    delegate.attach(*application);
    EXPECT_TRUE(application->quitOnLastWindowClosed());
}

} // namespace
} // namespace qv
