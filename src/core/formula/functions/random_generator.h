#pragma once

#include <QtGlobal>

#include <cstdint>

namespace qv {

// A small, fast pseudo-random generator (xoshiro256**) for the formula language's random and
// fake-data functions. Not for anything secret.
class RandomGenerator {
public:
    explicit RandomGenerator(std::uint64_t seed);

    // A generator for a new random call site: the clock's whole milliseconds since the epoch mixed
    // with a process-wide counter, so that call sites made within one millisecond still differ.
    static RandomGenerator forNewCallSite();

    std::uint64_t nextBits();
    // Uniform in [0, 1).
    double nextDouble();
    // Uniform in [0, bound) for a bound from 1 to 2^32.
    std::uint64_t nextBelow(std::uint64_t bound);

private:
    std::uint64_t m_state[4];
};

} // namespace qv
