#include "texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference {
namespace {

// Texel coordinates are held within +-2^31 texels, far beyond where a float
// texture coordinate still resolves texels.
double Bounded(double t) { return std::clamp(t, -2147483648.0, 2147483648.0); }

int Channel(uint32_t colour, int i) { return int((colour >> (8 * i)) & 0xFFu); }

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The 8-bit bilinear value at quantised texel coordinates (1/256 texel).
// Returns the weighted sums, numerators over 65536.
void WeightedSums(const Texture& texture, Address au, Address av, int64_t tu, int64_t tv,
                  int64_t sums[4]) {
    const int64_t i = FloorDiv(tu, 256), j = FloorDiv(tv, 256);
    const int64_t wu = tu - 256 * i, wv = tv - 256 * j;
    const uint32_t t00 = FetchTexel(texture, i, j, au, av);
    const uint32_t t10 = FetchTexel(texture, i + 1, j, au, av);
    const uint32_t t01 = FetchTexel(texture, i, j + 1, au, av);
    const uint32_t t11 = FetchTexel(texture, i + 1, j + 1, au, av);
    for (int c = 0; c < 4; ++c)
        sums[c] = (256 - wu) * (256 - wv) * Channel(t00, c) + wu * (256 - wv) * Channel(t10, c) +
                  (256 - wu) * wv * Channel(t01, c) + wu * wv * Channel(t11, c);
}

// Halves up: the weighted sums are k * 65536 + 32768 at a tie.
int RoundSum(int64_t sum) { return int((sum + 32768) / 65536); }

// The 8-bit weights an implementation could pick for t * 256 with float
// arithmetic: floor of every value within kWeightStepTolerance texel of it.
std::vector<int64_t> WeightCandidates(double scaled) {
    const double reach = kWeightStepTolerance * 256.0;
    std::vector<int64_t> candidates;
    for (double q = std::floor(scaled - reach); q <= std::floor(scaled + reach); q += 1.0)
        candidates.push_back(int64_t(q));
    return candidates;
}

std::vector<int64_t> PointCandidates(double s) {
    const double nearest = std::nearbyint(s);
    if (std::fabs(s - nearest) < kTexelTolerance)
        return {int64_t(nearest) - 1, int64_t(nearest)};
    return {int64_t(std::floor(s))};
}

bool SameLevels(const Colour& a, const Colour& b) {
    return std::equal(a.level, a.level + 4, b.level);
}

}  // namespace

int64_t AddressTexel(int64_t i, int size, Address mode) {
    if (mode == Address::Clamp) return std::clamp<int64_t>(i, 0, size - 1);
    const int64_t r = i % size;
    return r < 0 ? r + size : r;
}

uint32_t FetchTexel(const Texture& texture, int64_t i, int64_t j, Address addressU,
                    Address addressV) {
    const int64_t x = AddressTexel(i, texture.width, addressU);
    const int64_t y = AddressTexel(j, texture.height, addressV);
    const uint32_t texel = texture.texels[size_t(y) * size_t(texture.width) + size_t(x)];
    return texture.ignoreAlpha ? (texel | 0xFF000000u) : texel;
}

Colour SamplePoint(const Texture& texture, Address addressU, Address addressV, double u,
                   double v, uint32_t* flags) {
    const double su = Bounded(u * texture.width), sv = Bounded(v * texture.height);
    const uint32_t texel = FetchTexel(texture, int64_t(std::floor(su)), int64_t(std::floor(sv)),
                                      addressU, addressV);
    for (int64_t i : PointCandidates(su))
        for (int64_t j : PointCandidates(sv)) {
            const uint32_t other = FetchTexel(texture, i, j, addressU, addressV);
            if (other != texel) *flags |= kTexelBoundary;
            if ((other ^ texel) >> 24) *flags |= kTexelAlphaChoice;
        }
    Colour c;
    for (int k = 0; k < 4; ++k) {
        c.level[k] = Channel(texel, k);
        c.exact[k] = c.level[k];
    }
    return c;
}

Colour SampleLinear(const Texture& texture, Address addressU, Address addressV, double u,
                    double v, uint32_t* flags) {
    const double tu = Bounded(u * texture.width - 0.5), tv = Bounded(v * texture.height - 0.5);

    // The exact value.
    const double iu = std::floor(tu), iv = std::floor(tv);
    const double fu = tu - iu, fv = tv - iv;
    const uint32_t t00 = FetchTexel(texture, int64_t(iu), int64_t(iv), addressU, addressV);
    const uint32_t t10 = FetchTexel(texture, int64_t(iu) + 1, int64_t(iv), addressU, addressV);
    const uint32_t t01 = FetchTexel(texture, int64_t(iu), int64_t(iv) + 1, addressU, addressV);
    const uint32_t t11 = FetchTexel(texture, int64_t(iu) + 1, int64_t(iv) + 1, addressU, addressV);
    Colour c;
    for (int k = 0; k < 4; ++k)
        c.exact[k] = (1 - fu) * (1 - fv) * Channel(t00, k) + fu * (1 - fv) * Channel(t10, k) +
                     (1 - fu) * fv * Channel(t01, k) + fu * fv * Channel(t11, k);

    // The 8-bit value.
    const double su = tu * 256.0, sv = tv * 256.0;
    const int64_t qu = int64_t(std::floor(su)), qv = int64_t(std::floor(sv));
    int64_t sums[4];
    WeightedSums(texture, addressU, addressV, qu, qv, sums);
    for (int k = 0; k < 4; ++k) {
        c.level[k] = RoundSum(sums[k]);
        const int64_t fraction = sums[k] % 65536;
        if (std::abs(fraction - 32768) < int64_t(kRoundingTolerance * 65536.0))
            *flags |= k == 3 ? kColourRounding | kAlphaRoundingChoice : kColourRounding;
    }

    for (int64_t cu : WeightCandidates(su))
        for (int64_t cv : WeightCandidates(sv)) {
            int64_t other[4];
            WeightedSums(texture, addressU, addressV, cu, cv, other);
            for (int k = 0; k < 4; ++k)
                if (RoundSum(other[k]) != c.level[k]) *flags |= kTexelBoundary;
            if (RoundSum(other[3]) != c.level[3]) *flags |= kTexelAlphaChoice;
        }
    return c;
}

double TexelScale(const Texture& texture, double dudx, double dvdx, double dudy, double dvdy) {
    const double w = texture.width, h = texture.height;
    return std::max(std::hypot(dudx * w, dvdx * h), std::hypot(dudy * w, dvdy * h));
}

Colour SampleTexture(const Texture& texture, const States& states, double u, double v,
                     double texelScale, uint32_t* flags) {
    const auto sample = [&](Filter filter, uint32_t* f) {
        return filter == Filter::Linear
                   ? SampleLinear(texture, states.addressU, states.addressV, u, v, f)
                   : SamplePoint(texture, states.addressU, states.addressV, u, v, f);
    };
    const bool magnified = texelScale <= 1.0;
    const Colour chosen = sample(magnified ? states.magFilter : states.minFilter, flags);
    if (states.magFilter != states.minFilter && std::fabs(texelScale - 1.0) < kScaleTolerance) {
        uint32_t ignored = 0;
        const Colour other = sample(magnified ? states.minFilter : states.magFilter, &ignored);
        if (!SameLevels(chosen, other)) *flags |= kTexelBoundary;
        if (chosen.level[3] != other.level[3]) *flags |= kTexelAlphaChoice;
    }
    return chosen;
}

}  // namespace reference
