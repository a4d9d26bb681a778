#pragma once
// ZeroedPages: a block of zero bytes taken from the system as untouched pages. A page costs
// only when it is first written, and growing the block moves its pages instead of copying
// them, so a large table that fills little by little never clears or copies itself whole.

#include <cstddef>

namespace platform {

class ZeroedPages {
public:
    ZeroedPages() = default;
    ~ZeroedPages();
    ZeroedPages(ZeroedPages&& other) noexcept;
    ZeroedPages& operator=(ZeroedPages&& other) noexcept;
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    void* data() const { return data_; }
    size_t bytes() const { return bytes_; }
    // At least `bytes` bytes, those added reading 0; what was written stays. Throws
    // std::bad_alloc when the system has no room.
    void growTo(size_t bytes);
    // Gives the pages back (the block is then empty).
    void release();

private:
    void* data_ = nullptr;
    size_t bytes_ = 0;  // whole pages
};

}  // namespace platform
