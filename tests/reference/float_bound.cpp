#include "float_bound.h"

#include <cmath>
#include <limits>

namespace reference {
namespace {

constexpr double kUnknown = std::numeric_limits<double>::infinity();

// The rounding of a result whose exact value lies within `error` of `value`.
Bounded Rounded(double value, double error) {
    if (!std::isfinite(value) || !std::isfinite(error)) return {value, kUnknown};
    return {value, error + kFloatUnit * (std::fabs(value) + error)};
}

double Gamma(int n) { return n * kFloatUnit / (1 - n * kFloatUnit); }

}  // namespace

Bounded Exact(double value) { return {value, 0.0}; }

Bounded operator+(const Bounded& a, const Bounded& b) {
    return Rounded(a.value + b.value, a.error + b.error);
}

Bounded operator-(const Bounded& a, const Bounded& b) {
    return Rounded(a.value - b.value, a.error + b.error);
}

Bounded operator*(const Bounded& a, const Bounded& b) {
    return Rounded(a.value * b.value,
                   std::fabs(a.value) * b.error + std::fabs(b.value) * a.error + a.error * b.error);
}

Bounded operator/(const Bounded& a, const Bounded& b) {
    // a'/b' - a/b = ((a' - a) b - a (b' - b)) / (b b'), with |b'| >= |b| - db.
    const double below = std::fabs(b.value) - b.error;
    if (!(below > 0)) return {a.value / b.value, kUnknown};
    const double q = a.value / b.value;
    return Rounded(q, (a.error + std::fabs(q) * b.error) / below);
}

Bounded Dot4(const Bounded a[4], const Bounded b[4]) {
    double value = 0, inputs = 0, products = 0, magnitude = 0;
    int terms = 0;
    for (int i = 0; i < 4; ++i) {
        const double p = a[i].value * b[i].value;
        const double moved = std::fabs(a[i].value) * b[i].error +
                             std::fabs(b[i].value) * a[i].error + a[i].error * b[i].error;
        value += p;
        inputs += moved;
        if (p == 0 && moved == 0) continue;  // a term that is 0 adds nothing
        ++terms;
        // A product of two floats is exact in double; when it is a float
        // too (a factor of 1, a power of two) float arithmetic keeps it.
        const bool exact = moved == 0 && double(float(p)) == p;
        if (!exact) products += kFloatUnit * (std::fabs(p) + moved);
        magnitude += (std::fabs(p) + moved) * (1 + kFloatUnit);
    }
    if (!std::isfinite(value) || !std::isfinite(inputs)) return {value, kUnknown};
    // Then terms - 1 additions in any order: within gamma(terms - 1) of the
    // sum of the rounded products' magnitudes.
    const double sums = terms > 1 ? Gamma(terms - 1) * magnitude : 0.0;
    return {value, inputs + products + sums};
}

BoundedMatrix ExactMatrix(const Matrix& m) {
    BoundedMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = Exact(m.m[i][j]);
    return r;
}

BoundedMatrix Multiply(const BoundedMatrix& a, const BoundedMatrix& b) {
    BoundedMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const Bounded column[4] = {b.m[0][j], b.m[1][j], b.m[2][j], b.m[3][j]};
            r.m[i][j] = Dot4(a.m[i], column);
        }
    return r;
}

}  // namespace reference
