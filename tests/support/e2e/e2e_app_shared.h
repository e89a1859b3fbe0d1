#pragma once
// What the three parts of the end-to-end driver share: e2e_app.cpp starts and ends the display and
// the host, e2e_app_probe.cpp asks the probe and waits on its answers, e2e_app_input.cpp sends
// real X input.
#include "support/e2e/e2e_app.h"

#include <QJsonObject>
#include <QProcess>

#include <string>

namespace qv::test::e2e {

// How often a wait asks the probe again.
inline constexpr int kPollMs = 100;

// Lets the test's own event loop turn (loopback fakes answer from it) for about `ms`.
void spin(int ms);
// Waits for `process` to end while the event loop turns; false when it did not within `timeoutMs`.
bool waitProcess(QProcess &process, int timeoutMs);

// A match as the probe describes it, and a line naming it for failure messages.
Match toMatch(const QJsonObject &o);
std::string describeMatch(const Match &m);

} // namespace qv::test::e2e
