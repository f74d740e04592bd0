#include "floatparser.h"

#include <bit>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "the stored texts are read as native units");

namespace {

// Written as literals so that every entry is the correctly rounded double of its power.
constexpr double kPowers[floatPowerTableMax + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18,
    1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35,
    1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50, 1e51, 1e52,
    1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63, 1e64, 1e65, 1e66, 1e67, 1e68, 1e69,
    1e70, 1e71, 1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79, 1e80, 1e81, 1e82, 1e83, 1e84, 1e85, 1e86,
    1e87, 1e88, 1e89, 1e90, 1e91, 1e92, 1e93, 1e94, 1e95, 1e96, 1e97, 1e98, 1e99, 1e100, 1e101, 1e102, 1e103,
    1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111, 1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118,
    1e119, 1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127, 1e128, 1e129, 1e130, 1e131, 1e132, 1e133,
    1e134, 1e135, 1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142, 1e143, 1e144, 1e145, 1e146, 1e147, 1e148,
    1e149, 1e150, 1e151, 1e152, 1e153, 1e154, 1e155, 1e156, 1e157, 1e158, 1e159, 1e160, 1e161, 1e162, 1e163,
    1e164, 1e165, 1e166, 1e167, 1e168, 1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178,
    1e179, 1e180, 1e181, 1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191, 1e192, 1e193,
    1e194, 1e195, 1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207, 1e208,
    1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219, 1e220, 1e221, 1e222, 1e223,
    1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231, 1e232, 1e233, 1e234, 1e235, 1e236, 1e237, 1e238,
    1e239, 1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247, 1e248, 1e249, 1e250, 1e251, 1e252, 1e253,
    1e254, 1e255, 1e256, 1e257, 1e258, 1e259, 1e260, 1e261, 1e262, 1e263, 1e264, 1e265, 1e266, 1e267, 1e268,
    1e269, 1e270, 1e271, 1e272, 1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279, 1e280, 1e281, 1e282, 1e283,
    1e284, 1e285, 1e286, 1e287, 1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298,
    1e299, 1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307, 1e308,
};

constexpr double kLargest = 1.7976931348623157e308;
constexpr uint64_t kSmallestBits = 0x0010000000000001ull;   // the saturation value for tiny results
constexpr uint64_t kNanBits = 0xFFF8000000000000ull;        // quiet NaN with the sign bit set
constexpr uint64_t kNullBits = 0xFFFFFFFFFFFFFFFFull;       // the host's missing-float pattern
constexpr int kMaxFractionDigits = 17;
// An exponent beyond this saturates anyway; capping the accumulation keeps it from overflowing.
constexpr int64_t kExponentCap = int64_t(1) << 40;

// Code unit access for the two input forms; both compile to plain (unaligned) 16-bit loads.
struct Units
{
    const char16_t *p;
    char16_t operator[](qsizetype i) const { return p[i]; }
};
struct LEBytes
{
    const uint8_t *p;
    char16_t operator[](qsizetype i) const
    {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, sizeof v);   // little-endian host: the stored order
        return char16_t(v);
    }
};

inline bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool isAsciiLetter(char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; }
inline bool isLetter(char16_t c, char lower) { return (c | 0x20) == char16_t(lower); }

template <typename U>
bool matchWord(U u, qsizetype i, qsizetype count, const char *word, qsizetype length)
{
    if (count - i < length)
        return false;
    for (qsizetype k = 0; k < length; ++k)
        if (!isLetter(u[i + k], word[k]))
            return false;
    return true;
}

// Applies the scale p to M = m * s.
double scale(double m, double s, int64_t exponent, bool negativeExponent, bool exponentDigits, int64_t fraction)
{
    if (m == 0.0)
        return 0.0;
    const double M = m * s;
    const int64_t p = (negativeExponent ? -exponent : exponent) - fraction;
    if (p >= 0) {
        if (p <= floatPowerTableMax)
            return M * kPowers[p];
        return s * kLargest;
    }
    const int64_t k = -p;
    if (k <= floatPowerTableMax)
        return M / kPowers[k];
    if (k <= 324 || !exponentDigits) {
        // Without exponent digits only the fraction scales; beyond 616 positions the first division
        // would need a power outside the table, so it is clamped to 10^308 (the quotient is a signed
        // zero either way, since m holds at most 17 fraction digits plus the integer part).
        int64_t first = k - floatPowerTableMax;
        if (first > floatPowerTableMax)
            first = floatPowerTableMax;
        return M / kPowers[first] / kPowers[floatPowerTableMax];
    }
    return s * std::bit_cast<double>(kSmallestBits);
}

template <typename U>
double parse(U u, qsizetype count, bool *ok)
{
    *ok = false;
    qsizetype i = 0;
    while (i < count && (u[i] == u' ' || u[i] == u'\t' || u[i] == u'\r' || u[i] == u'\n'))
        ++i;
    if (i == count)
        return 0.0;

    double s = 1.0;
    if (u[i] == u'+') {
        ++i;
    } else if (u[i] == u'-' || u[i] == char16_t(0x00AD)) {
        s = -1.0;
        ++i;
    }
    if (i == count)
        return 0.0;

    bool valid = false;
    double m = 0.0;
    int64_t fraction = 0;

    if (u[i] != u'.') {
        if (!isDigit(u[i])) {
            // Words.
            if (matchWord(u, i, count, "nan", 3)) {
                if (i + 3 < count && isAsciiLetter(u[i + 3]))
                    return 0.0;
                *ok = true;
                return std::bit_cast<double>(kNanBits);
            }
            if (matchWord(u, i, count, "inf", 3)) {
                if (i + 3 < count && isAsciiLetter(u[i + 3]))
                    return 0.0;
                *ok = true;
                return s * std::numeric_limits<double>::infinity();
            }
            if (matchWord(u, i, count, "null", 4)) {
                if (i + 4 < count && isAsciiLetter(u[i + 4]))
                    return 0.0;
                *ok = true;
                return std::bit_cast<double>(kNullBits);
            }
            return 0.0;
        }
        // Integer part, without a limit on the number of digits.
        valid = true;
        do {
            m = m * 10.0 + double(u[i] - u'0');
            ++i;
        } while (i < count && isDigit(u[i]));
        if (i == count) {
            *ok = true;
            return m * s;
        }
        if (u[i] == u',')
            return 0.0;   // a decimal comma is refused
    }

    if (u[i] == u'.') {
        ++i;
        if (i == count) {
            *ok = valid;
            return m * s;
        }
        if (m == 0.0 && u[i] == u'0') {
            valid = true;
            do {
                ++fraction;
                ++i;
            } while (i < count && u[i] == u'0');
            if (i == count) {
                *ok = true;
                return 0.0;
            }
        }
        if (isDigit(u[i])) {
            valid = true;
            int taken = 0;
            do {
                if (taken < kMaxFractionDigits) {
                    m = m * 10.0 + double(u[i] - u'0');
                    ++fraction;
                    ++taken;
                }
                ++i;
            } while (i < count && isDigit(u[i]));
        }
        if (!valid)
            return 0.0;
    }

    // Exponent; anything after the number is ignored.
    int64_t exponent = 0;
    bool negativeExponent = false;
    bool exponentDigits = false;
    if (i < count && (u[i] == u'e' || u[i] == u'E')) {
        ++i;
        if (i < count && (u[i] == u'-' || u[i] == u'+')) {
            negativeExponent = u[i] == u'-';
            ++i;
        }
        while (i < count && u[i] == u'0')
            ++i;
        while (i < count && isDigit(u[i])) {
            exponentDigits = true;
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (u[i] - u'0');
            ++i;
        }
    }
    *ok = true;
    return scale(m, s, exponent, negativeExponent, exponentDigits, fraction);
}

} // namespace

double parseFloatText(const char16_t *units, qsizetype count, bool *ok)
{
    return parse(Units{units}, count, ok);
}

double parseFloatTextLE(const uint8_t *bytes, qsizetype count, bool *ok)
{
    return parse(LEBytes{bytes}, count, ok);
}

const double *floatPowerTable()
{
    return kPowers;
}
