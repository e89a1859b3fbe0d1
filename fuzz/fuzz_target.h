#pragma once

// One fuzz target per parser. Built with clang and -DQV_LIBFUZZER, a target is the libFuzzer entry
// point of its own executable; built with the project's compiler, every target registers itself by
// name so that the replay test can run the committed corpus and findings through all of them.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qv::fuzz {

using Target = int (*)(const std::uint8_t *data, std::size_t size);

bool registerTarget(const char *name, Target target);

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A property a target asserts beyond "no crash" (a round trip holds, two entry points agree). Under
// libFuzzer a broken one aborts, so the input is kept as a finding; in the replay test it throws,
// and the test names the input.
inline void check(bool holds, const char *what)
{
    if (holds)
        return;
#ifdef QV_LIBFUZZER
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
#else
    throw std::logic_error(what);
#endif
}

} // namespace qv::fuzz

#ifdef QV_LIBFUZZER
#define QV_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
#else
#define QV_FUZZ_TARGET(name)                                                                                           \
    static int qvFuzzTarget_##name(const std::uint8_t *data, std::size_t size);                                        \
    [[maybe_unused]] static const bool qvFuzzRegistered_##name = qv::fuzz::registerTarget(#name, qvFuzzTarget_##name); \
    static int qvFuzzTarget_##name(const std::uint8_t *data, std::size_t size)
#endif
