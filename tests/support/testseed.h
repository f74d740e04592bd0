// The seed of a test that draws random values. OMBRIX_TEST_SEED, when set, gives it (to run a failure
// again exactly); otherwise each run takes a fresh one, or the test's fixed one when it has one. Either
// way the seed is printed on standard output before the test draws anything, so that the log of a
// failing run says how to reproduce it:
//     [seed] Recovery.APausedOrKilledLoad...: OMBRIX_TEST_SEED=1234567
// No Qt: the Qt-free test programs use it too.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

inline constexpr char testSeedVariable[] = "OMBRIX_TEST_SEED";

// `test` names the test in the printed line; `fixed` is the seed the test uses when the environment
// gives none (none: a fresh seed at every run). A malformed OMBRIX_TEST_SEED is reported and ignored.
inline uint32_t testSeed(const std::string &test, std::optional<uint32_t> fixed = std::nullopt)
{
    uint32_t seed = fixed ? *fixed : std::random_device{}();
    if (const char *text = std::getenv(testSeedVariable)) {
        char *end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (*text && end && *end == '\0' && value <= 0xFFFFFFFFull)
            seed = uint32_t(value);
        else
            std::printf("[seed] %s: %s='%s' is not a number from 0 to 4294967295; ignored\n", test.c_str(),
                        testSeedVariable, text);
    }
    std::printf("[seed] %s: %s=%u\n", test.c_str(), testSeedVariable, unsigned(seed));
    std::fflush(stdout);
    return seed;
}
