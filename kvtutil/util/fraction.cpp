// Fractions: atofr and the greatest-common-divisor reduction.
#include "kvt_strings.h"
#include "kvtutil/util/byte_class.h"
#include "kvtutil/util/text_internal.h"

namespace fw {

namespace {
// Euclid's algorithm; a zero b returns a unchanged. For gcd(12, 18) the pairs run (18, 12), (12,
// 6), (6, 0), giving 6.
uint32_t gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A zero on either side is left as it is, so 0/100 stays 0/100 and no division by a zero gcd can
// happen.
void reduce(uint32_t& a, uint32_t& b) {
    if (a == 0 || b == 0) return;
    const uint32_t g = gcd(a, b);
    a /= g;
    b /= g;
}
}  // namespace

// Each digit after the point also multiplies the denominator by 10, so "2.50" gives 250/100, which
// is reduced to 5/2. Returns the count of characters consumed.
size_t read_decimal_fraction(const char* text, uint32_t& value, uint32_t& denominator) {
    size_t p = 0;
    value = 0;
    denominator = 1;
    while (is_digit(text[p])) value = value * 10u + static_cast<uint32_t>(text[p++] - '0');
    if (text[p] == '.') {
        ++p;
        while (is_digit(text[p])) {
            value = value * 10u + static_cast<uint32_t>(text[p++] - '0');
            denominator *= 10u;
        }
    }
    reduce(value, denominator);
    return p;
}

}  // namespace fw

// Reads an optional '-', a decimal, then an optional ';' and a decimal divisor. For "1.5;3": 3/2
// times 1/3 gives 3/6, reduced to 1/2. Text that does not start with a digit, '.' or '-' yields
// 0/1 and is returned unchanged.
FW_API char* atofr(const char* text, int32_t* numerator, uint32_t* denominator) FW_NOEXCEPT {
    uint32_t num = 0, den = 1;
    const char* p = text;
    if (p && (fw::is_digit(*p) || *p == '.' || *p == '-')) {
        const bool negative = *p == '-';
        if (negative) ++p;
        p += fw::read_decimal_fraction(p, num, den);
        if (*p == ';') {
            if (fw::is_digit(p[1])) {
                uint32_t num2 = 0, den2 = 1;
                p += 1 + fw::read_decimal_fraction(p + 1, num2, den2);
                num *= den2;  // 32-bit products, as the fraction fields are
                den *= num2;
                GCDNums(&num, &den);
            } else {
                // A ';' with no digit after it is consumed and ignored.
                ++p;
            }
        }
        if (negative) num = 0u - num;
        // Only a zero divisor such as "3;0" gets here; the result becomes 3/1.
        if (den == 0) den = 1;
    }
    if (numerator) *numerator = static_cast<int32_t>(num);
    if (denominator) *denominator = den;
    return const_cast<char*>(p);
}

FW_API void GCDNums(uint32_t* a, uint32_t* b) FW_NOEXCEPT {
    if (!a || !b) return;
    fw::reduce(*a, *b);
}
