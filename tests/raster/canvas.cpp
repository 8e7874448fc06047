#include "canvas.h"

#include <algorithm>

namespace rastertest {

std::string Canvas::CoverageMap(uint32_t background) const {
    std::string map;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map += At(x, y) == background ? '.' : '#';
        }
        map += '\n';
    }
    return map;
}

std::vector<uint16_t> Canvas::DeepestPerBlock() const {
    const int columns = raster::DepthBlockColumns(width);
    std::vector<uint16_t> deepest(size_t(columns) * raster::DepthBlockRows(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t& d = deepest[size_t(y / 8) * columns + x / 8];
            d = std::max(d, DepthAt(x, y));
        }
    }
    return deepest;
}

void Canvas::KeepDepthBounds() { depthBounds = DeepestPerBlock(); }

int Canvas::BoundsBelowTheirDepths() const {
    const std::vector<uint16_t> deepest = DeepestPerBlock();
    int wrong = 0;
    for (size_t i = 0; i < depthBounds.size(); ++i) {
        wrong += depthBounds[i] < deepest[i];
    }
    return wrong;
}

int Canvas::CountNot(uint32_t value) const {
    int count = 0;
    for (uint32_t c : colour) {
        count += c != value;
    }
    return count;
}

raster::ClipVertex AtScreen(const Canvas& canvas, float sx, float sy, float z, float w,
                            uint32_t diffuse, float u, float v) {
    const float ndcX = sx / (float(canvas.width) * 0.5f) - 1.0f;
    const float ndcY = 1.0f - sy / (float(canvas.height) * 0.5f);
    return {ndcX * w, ndcY * w, z * w, w, diffuse, u, v};
}

raster::PipelineState Untextured() {
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.colourOp = raster::StageOp::SelectArg1;
    state.colourArg1 = raster::StageArg::Diffuse;
    state.alphaOp = raster::StageOp::SelectArg1;
    state.alphaArg1 = raster::StageArg::Diffuse;
    return state;
}

void Draw(Canvas& canvas, const raster::PipelineState& state,
          const std::vector<raster::ClipVertex>& vertices) {
    raster::DrawTriangles(canvas.MakeTarget(), state, vertices.data(), vertices.size());
}

}  // namespace rastertest
