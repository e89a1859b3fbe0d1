/*
 * Turns a logged background failure into a failure of the running test unless the test has
 * announced it. The installed handler passes each message on to the previous one first, then
 * offers those with the known prefix to the living expectations. These form a chain from the
 * innermost outwards, headed by a global pointer, so they must end in the reverse order of their
 * making, as scoped objects do.
 */
#include "support/background_failures.h"

#include <QtGlobal>

#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

namespace qv::test {

namespace {

const QString kPrefix = QStringLiteral("background task failed");

QtMessageHandler g_previous = nullptr;
ExpectBackgroundFailure *g_expected = nullptr; // the innermost expectation

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (!message.startsWith(kPrefix) || ExpectBackgroundFailure::claim(message))
        return;
    ADD_FAILURE() << "unexpected " << message.toStdString();
}

} // namespace

bool ExpectBackgroundFailure::claim(const QString &message)
{
    // An inner expectation that doesn't match leaves the message to the outer ones; the first
    // match alone counts it.
    for (ExpectBackgroundFailure *e = g_expected; e; e = e->m_outer) {
        if (message.contains(e->m_containing)) {
            ++e->m_seen;
            return true;
        }
    }
    return false;
}

void watchBackgroundFailures()
{
    g_previous = qInstallMessageHandler(onMessage);
}

ExpectBackgroundFailure::ExpectBackgroundFailure(QString containing)
    : m_containing(std::move(containing)), m_outer(g_expected)
{
    g_expected = this;
}

ExpectBackgroundFailure::~ExpectBackgroundFailure()
{
    g_expected = m_outer;
    EXPECT_GE(m_seen, 1) << "no background failure holding \"" << m_containing.toStdString() << "\" was seen";
}

} // namespace qv::test
