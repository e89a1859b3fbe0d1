/*
 * Implements the xoshiro256** generator, with splitMix spreading one seed over its four state
 * words. nextDouble and nextBelow both draw through nextBits, which advances the state, so a
 * generator shared between threads needs outside locking.
 */
#include "core/formula/functions/random_generator.h"

#include "core/datetime/civil_time.h"

#include <atomic>

namespace qv {

namespace {

std::uint64_t splitMix(std::uint64_t &x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

std::atomic<std::uint64_t> g_callSiteCounter{0};

} // namespace

RandomGenerator::RandomGenerator(std::uint64_t seed)
{
    // The state must not be all zero, or nextBits would return zero forever. Successive splitMix
    // outputs from one seed differ, so at most one word can be zero.
    std::uint64_t x = seed;
    for (auto &s : m_state)
        s = splitMix(x);
}

RandomGenerator RandomGenerator::forNewCallSite()
{
    // Whole milliseconds, rounded toward zero.
    const qint64 millis = currentMicros() / 1000;
    // The atomic increment gives concurrent callers different counter values.
    std::uint64_t counter = g_callSiteCounter.fetch_add(1) + 1;
    const std::uint64_t mixed = splitMix(counter);
    return RandomGenerator(static_cast<std::uint64_t>(millis) ^ mixed);
}

std::uint64_t RandomGenerator::nextBits()
{
    // The result and t must be taken before m_state[1] changes.
    const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
}

double RandomGenerator::nextDouble()
{
    // The top 53 bits fill a double's precision exactly, so the largest result is 1 - 2^-53.
    return static_cast<double>(nextBits() >> 11) * 0x1.0p-53;
}

std::uint64_t RandomGenerator::nextBelow(std::uint64_t bound)
{
    if (bound <= 1)
        return 0;
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t x;
    do {
        x = nextBits();
    } while (x >= limit);
    return x % bound;
}

} // namespace qv
