#pragma once

#include "support/event_loop.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv::test {

// The outcome of a task that the test does not await: filled in when the task completes.
template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

template <typename T>
std::shared_ptr<Outcome<T>> track(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<void> {
        o->value = co_await std::move(t);
        o->done = true;
    }(std::move(task), out);
    return out;
}

inline std::shared_ptr<Outcome<bool>> track(QCoro::Task<void> task)
{
    auto out = std::make_shared<Outcome<bool>>();
    [](QCoro::Task<void> t, std::shared_ptr<Outcome<bool>> o) -> QCoro::Task<void> {
        co_await std::move(t);
        o->done = true;
        o->value = true;
    }(std::move(task), out);
    return out;
}

// The widget named `name` of the navigator's topmost route: its content itself, or a child of it.
template <typename T = QWidget>
T *topRouteChild(Navigator &nav, const QString &name)
{
    QWidget *content = nav.topRoute()->content();
    if (content->objectName() == name)
        if (T *self = qobject_cast<T *>(content))
            return self;
    return content->findChild<T *>(name);
}

// A window with a navigator whose root page holds one line edit.
class NavigatorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        applyAppTheme(buildAppTheme(Brightness::Light));
        nav = std::make_unique<Navigator>();
        nav->resize(800, 900);
        root = new QWidget;
        auto *layout = new QVBoxLayout(root);
        field = new QLineEdit(root);
        layout->addWidget(field);
        nav->push(root, RouteSpec{});
        nav->show();
        field->setFocus();
    }

    void TearDown() override
    {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lets queued completions and deferred deletions run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::unique_ptr<Navigator> nav;
    QWidget *root = nullptr;
    QLineEdit *field = nullptr;
};

} // namespace qv::test
