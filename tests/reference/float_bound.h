// How far a single-precision evaluation of the vertex pipeline may land from
// the reference's double one: each value is carried with a bound on the
// distance between it and what float arithmetic makes of the same
// expression from the same float inputs, every operation rounded to
// nearest (a sum's terms in any order, fused multiply-adds or not). The
// bounds are first principles, not the device's code: with u = 2^-24, an
// operation on inputs a' = a + da, b' = b + db rounds its exact result r'
// to within u |r'|, and r' lies within the propagated input error of r.
#pragma once

#include "matrix.h"

namespace reference {

constexpr double kFloatUnit = 1.0 / 16777216.0;  // 2^-24, half an ulp of 1

struct Bounded {
    double value = 0;
    double error = 0;  // |float evaluation - value| <= error; infinite when unknown
};

Bounded Exact(double value);
Bounded operator+(const Bounded& a, const Bounded& b);
Bounded operator-(const Bounded& a, const Bounded& b);
Bounded operator*(const Bounded& a, const Bounded& b);
Bounded operator/(const Bounded& a, const Bounded& b);

// sum a[i] * b[i] over four terms, in any order: each product is rounded
// (within u of it, unless it is a float already), and the n terms that are
// not 0 are summed within gamma(n - 1) of their magnitudes' sum,
// gamma(n) = n u / (1 - n u).
Bounded Dot4(const Bounded a[4], const Bounded b[4]);

struct BoundedMatrix {
    Bounded m[4][4];
};

BoundedMatrix ExactMatrix(const Matrix& m);
// a * b, each element a four-term dot product.
BoundedMatrix Multiply(const BoundedMatrix& a, const BoundedMatrix& b);

}  // namespace reference
