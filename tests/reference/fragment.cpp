// One fragment: stage 0, the alpha and depth tests, blending, the write, and
// what the pixel's conditioning record makes of it.
//
// A fragment's flags come in two kinds. Those of its value (kTexelBoundary,
// kColourRounding, kSnapValue) say its colour may come out otherwise; those
// of its decision (kOnEdge, kAlphaThreshold, kDepthTie, kSnapCoverage, and
// the stored depth's own flags under the depth test) say it may be written
// or not otherwise. A
// fragment that is certainly rejected (a test fails and that test is
// well-conditioned) changes nothing. A fragment that is written gives the
// pixel its flags, keeping the pixel's earlier ones when the destination
// takes part in the blend or the decision was uncertain; one that is not
// written but might have been adds its flags to the pixel's.
#include <cmath>

#include "pixel.h"
#include "stages.h"
#include "texture.h"

namespace reference {
namespace {

bool Decides(Compare func) { return func != Compare::Never && func != Compare::Always; }

}  // namespace

Colour FragmentSource(const States& states, const FragmentInput& f, uint32_t* valueFlags) {
    Colour diffuse;
    for (int i = 0; i < 4; ++i) {
        diffuse.exact[i] = f.colour[i];
        uint32_t own = 0;
        diffuse.level[i] = RoundLevel(f.colour[i], &own);
        if (i == 3 && (own & kColourRounding)) own |= kAlphaRoundingChoice;
        *valueFlags |= own;
    }
    if (states.texture && StageReadsTexture(states)) {
        const double scale = TexelScale(*states.texture, f.dudx, f.dvdx, f.dudy, f.dvdy);
        const Colour texel = SampleTexture(*states.texture, states, f.u, f.v, scale, valueFlags);
        return StageOutput(states, diffuse, &texel, valueFlags);
    }
    return StageOutput(states, diffuse, nullptr, valueFlags);
}

bool AlphaTestPasses(const States& states, const Colour& src, uint32_t valueFlags,
                     bool* uncertain) {
    *uncertain = false;
    if (!states.alphaTest) return true;
    // The 8-bit alpha decides: it may come out otherwise only through a
    // texel choice or a rounding of its own on a knife edge.
    *uncertain = Decides(states.alphaFunc) && (valueFlags & (kTexelAlphaChoice | kAlphaRoundingChoice)) != 0;
    return ComparePasses(states.alphaFunc, src.level[3], states.alphaRef);
}

void ShadeFragment(const Target& target, const States& states, const FragmentInput& f) {
    const size_t index = size_t(f.y) * size_t(target.width) + size_t(f.x);
    PixelInfo scratch;
    PixelInfo& info = target.info ? target.info[index] : scratch;

    uint32_t valueFlags = 0;
    Colour src = FragmentSource(states, f, &valueFlags);
    bool alphaUncertain = false;
    const bool alphaPasses = AlphaTestPasses(states, src, valueFlags, &alphaUncertain);
    // Whether the texel's alpha may change is for the alpha test alone.
    valueFlags &= ~(kTexelAlphaChoice | kAlphaRoundingChoice);
    valueFlags |= f.snapFlags & kSnapValue;

    uint32_t testFlags = f.snapFlags & kSnapCoverage;
    bool passes = true;
    bool certainlyRejected = false;
    if (alphaUncertain) testFlags |= kAlphaThreshold;
    if (!alphaPasses) {
        passes = false;
        if (!alphaUncertain && !(f.snapFlags & kSnapCoverage)) certainlyRejected = true;
    }
    const bool depthTest = states.depthTest && target.depth;
    const double depthExact = std::fmin(std::fmax(f.z, 0.0), 1.0) * 65535.0;
    const uint16_t depth = DepthValue(f.z);
    if (depthTest && !certainlyRejected) {
        const uint16_t stored = target.depth[index];
        const bool pass = ComparePasses(states.depthFunc, depth, stored);
        uint32_t uncertainty = 0;
        if (Decides(states.depthFunc)) {
            if (std::fabs(depthExact - stored) <= 1.0) {
                uncertainty |= kDepthTie;
            } else {
                // The vertices' other options move this depth (zLow to
                // zHigh) and may have moved the stored one (depthSpread).
                const double low = std::fmin(std::fmax(f.zLow, 0.0), 1.0) * 65535.0;
                const double high = std::fmin(std::fmax(f.zHigh, 0.0), 1.0) * 65535.0;
                const double reach = 1.0 + info.depthSpread;
                if (stored >= low - reach && stored <= high + reach) uncertainty |= kSnapCoverage;
            }
            uncertainty |= info.depthFlags;
        }
        testFlags |= uncertainty;
        if (!pass) {
            passes = false;
            if (!uncertainty) certainlyRejected = true;
        }
    }
    if (certainlyRejected) return;

    const bool onEdge =
        f.coverage == Coverage::OnEdgeCovered || f.coverage == Coverage::OnEdgeRejected;
    const uint32_t decisionFlags = testFlags | (onEdge ? kOnEdge : 0u);
    const bool writesDepth = depthTest && states.depthWrite;
    const bool written =
        passes && (f.coverage == Coverage::Inside || f.coverage == Coverage::OnEdgeCovered);
    if (!written) {
        info.flags |= decisionFlags | valueFlags;
        if (writesDepth) info.depthFlags |= decisionFlags;
        return;
    }

    bool destinationUsed = false;
    if (states.blend) {
        Colour dst = ColourFromArgb(target.colour[index]);
        if (info.written)
            for (int i = 0; i < 4; ++i) dst.exact[i] = info.exact[i];
        destinationUsed = BlendFactorLevel(states.dstBlend, src.level[3]) != 0 ||
                          BlendFactorExact(states.dstBlend, src.exact[3]) != 0.0;
        src = BlendColours(states, src, dst, &valueFlags);
    }
    target.colour[index] = ToArgb(src);
    const uint32_t kept = (decisionFlags || destinationUsed) ? info.flags : 0u;
    info.flags = decisionFlags | valueFlags | kept;
    for (int i = 0; i < 4; ++i) info.exact[i] = src.exact[i];
    ++info.written;
    if (writesDepth) {
        target.depth[index] = depth;
        info.depth = depthExact;
        info.depthSpread =
            (std::fmin(std::fmax(f.zHigh, 0.0), 1.0) - std::fmin(std::fmax(f.zLow, 0.0), 1.0)) *
            65535.0;
        info.depthFlags = decisionFlags | (decisionFlags ? info.depthFlags : 0u);
    }
}

}  // namespace reference
