#include "pixel.h"

#include <algorithm>
#include <cmath>

namespace reference {

int RoundLevel(double x, uint32_t* flags) {
    // Near -1/2 or 255 + 1/2 either neighbour is held to the same level.
    const double below = std::floor(x);
    if (below >= 0.0 && below < 255.0 && std::fabs(x - below - 0.5) < kRoundingTolerance)
        *flags |= kColourRounding;
    return int(std::clamp(std::floor(x + 0.5), 0.0, 255.0));
}

uint16_t DepthValue(double z) {
    return uint16_t(std::floor(std::clamp(z, 0.0, 1.0) * 65535.0 + 0.5));
}

bool ComparePasses(Compare func, int64_t value, int64_t reference) {
    switch (func) {
        case Compare::Never: return false;
        case Compare::Less: return value < reference;
        case Compare::Equal: return value == reference;
        case Compare::LessEqual: return value <= reference;
        case Compare::Greater: return value > reference;
        case Compare::NotEqual: return value != reference;
        case Compare::GreaterEqual: return value >= reference;
        case Compare::Always: return true;
    }
    return false;
}

Colour ColourFromArgb(uint32_t argb) {
    Colour c;
    for (int i = 0; i < 4; ++i) {
        c.level[i] = int((argb >> (8 * i)) & 0xFFu);
        c.exact[i] = c.level[i];
    }
    return c;
}

uint32_t ToArgb(const Colour& colour) {
    uint32_t argb = 0;
    for (int i = 0; i < 4; ++i) argb |= uint32_t(colour.level[i]) << (8 * i);
    return argb;
}

int Modulate(int a, int b, uint32_t* flags) { return RoundLevel(a * b / 255.0, flags); }

namespace {

bool Reads(StageOp op, StageArg arg1, StageArg arg2, StageArg wanted) {
    switch (op) {
        case StageOp::Disable: return false;
        case StageOp::SelectArg1: return arg1 == wanted;
        case StageOp::SelectArg2: return arg2 == wanted;
        case StageOp::Modulate: return arg1 == wanted || arg2 == wanted;
    }
    return false;
}

// One channel of an operation; the arguments are channel `i` of a colour.
void Operate(StageOp op, const Colour& a, const Colour& b, int i, Colour* out, uint32_t* flags) {
    switch (op) {
        case StageOp::Disable:
        case StageOp::SelectArg1:
            out->level[i] = a.level[i];
            out->exact[i] = a.exact[i];
            return;
        case StageOp::SelectArg2:
            out->level[i] = b.level[i];
            out->exact[i] = b.exact[i];
            return;
        case StageOp::Modulate: {
            uint32_t own = 0;
            out->level[i] = Modulate(a.level[i], b.level[i], &own);
            if (i == 3 && (own & kColourRounding)) own |= kAlphaRoundingChoice;
            *flags |= own;
            out->exact[i] = a.exact[i] * b.exact[i] / 255.0;
            return;
        }
    }
}

}  // namespace

bool StageReadsTexture(const States& s) {
    if (s.colourOp == StageOp::Disable) return false;
    return Reads(s.colourOp, s.colourArg1, s.colourArg2, StageArg::Texture) ||
           Reads(s.alphaOp, s.alphaArg1, s.alphaArg2, StageArg::Texture);
}

Colour StageOutput(const States& s, const Colour& diffuse, const Colour* texel, uint32_t* flags) {
    if (s.colourOp == StageOp::Disable) return diffuse;
    if (StageReadsTexture(s) && !texel) return diffuse;
    // An argument the operation does not read may name a texture that is
    // not there: it stands for the diffuse, unread.
    const auto arg = [&](StageArg a) -> const Colour& {
        return a == StageArg::Texture && texel ? *texel : diffuse;
    };
    Colour out = diffuse;
    for (int i = 0; i < 3; ++i) Operate(s.colourOp, arg(s.colourArg1), arg(s.colourArg2), i, &out, flags);
    if (s.alphaOp == StageOp::Disable)
        Operate(StageOp::SelectArg1, diffuse, diffuse, 3, &out, flags);
    else
        Operate(s.alphaOp, arg(s.alphaArg1), arg(s.alphaArg2), 3, &out, flags);
    return out;
}

int BlendFactorLevel(Blend factor, int srcAlpha) {
    switch (factor) {
        case Blend::Zero: return 0;
        case Blend::One: return 255;
        case Blend::SrcAlpha: return srcAlpha;
        case Blend::InvSrcAlpha: return 255 - srcAlpha;
    }
    return 0;
}

double BlendFactorExact(Blend factor, double srcAlpha) {
    switch (factor) {
        case Blend::Zero: return 0.0;
        case Blend::One: return 1.0;
        case Blend::SrcAlpha: return srcAlpha / 255.0;
        case Blend::InvSrcAlpha: return 1.0 - srcAlpha / 255.0;
    }
    return 0.0;
}

Colour BlendColours(const States& s, const Colour& src, const Colour& dst, uint32_t* flags) {
    const int fs = BlendFactorLevel(s.srcBlend, src.level[3]);
    const int fd = BlendFactorLevel(s.dstBlend, src.level[3]);
    const double fsExact = BlendFactorExact(s.srcBlend, src.exact[3]);
    const double fdExact = BlendFactorExact(s.dstBlend, src.exact[3]);
    Colour out;
    for (int i = 0; i < 4; ++i) {
        out.level[i] = RoundLevel((src.level[i] * fs + dst.level[i] * fd) / 255.0, flags);
        out.exact[i] = std::min(255.0, src.exact[i] * fsExact + dst.exact[i] * fdExact);
    }
    return out;
}

}  // namespace reference
