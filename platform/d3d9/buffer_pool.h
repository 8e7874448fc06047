// Vertex buffer storage kept by the device for the next buffer of a size
// that fits, so that a buffer made and dropped every frame costs no
// allocation once the first frames have run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace d3d9 {

class BufferPool {
public:
    BufferPool() { free_.reserve(kKept); }
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;
    ~BufferPool() {
        for (const Block& block : free_) delete[] block.data;
    }

    // Null when the memory cannot be had; *capacity receives the block's size.
    uint8_t* Take(size_t size, size_t* capacity) {
        size_t best = free_.size();
        for (size_t i = 0; i < free_.size(); ++i)
            if (free_[i].capacity >= size && free_[i].capacity <= 2 * size &&
                (best == free_.size() || free_[i].capacity < free_[best].capacity))
                best = i;
        if (best < free_.size()) {
            const Block block = free_[best];
            free_[best] = free_.back();
            free_.pop_back();
            *capacity = block.capacity;
            return block.data;
        }
        *capacity = size;
        return new (std::nothrow) uint8_t[size];
    }

    void Give(uint8_t* data, size_t capacity) {
        if (free_.size() >= kKept) {
            delete[] data;
            return;
        }
        free_.push_back(Block{data, capacity});
    }

private:
    static const size_t kKept = 16;
    struct Block {
        uint8_t* data;
        size_t capacity;
    };
    std::vector<Block> free_;
};

}  // namespace d3d9
