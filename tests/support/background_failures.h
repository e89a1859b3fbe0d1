#pragma once

// A task that nobody awaits (runDetached) reports its failure only as a "background task failed"
// line. The test main watches for that line and fails the running test on it, so that no failure
// ends unseen; a test that means to provoke one says so with ExpectBackgroundFailure.

#include <QString>

namespace qv::test {

// Installed once by the test main, before any test runs.
void watchBackgroundFailures();

// While it lives, background failures whose text holds `containing` are expected: they are counted
// instead of failing the test. At its end, at least one must have been seen.
class ExpectBackgroundFailure {
public:
    explicit ExpectBackgroundFailure(QString containing = {});
    ~ExpectBackgroundFailure();
    ExpectBackgroundFailure(const ExpectBackgroundFailure &) = delete;
    ExpectBackgroundFailure &operator=(const ExpectBackgroundFailure &) = delete;

    int seen() const { return m_seen; }
    // Counts `message` against the innermost expectation it matches; whether there was one.
    static bool claim(const QString &message);

private:
    QString m_containing;
    int m_seen = 0;
    ExpectBackgroundFailure *m_outer;
};

} // namespace qv::test
