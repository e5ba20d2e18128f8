#include "layout_tables.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define LUMAGRID_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMAGRID_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef LUMAGRID_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace lumagrid::engine {

std::array<CurveTable, 4> LayoutTables::IdentityCurves() {
    // Before a wiring file brings its own curves, table i maps every value to i.
    std::array<CurveTable, 4> tables{};
    for (std::size_t i = 0; i < tables.size(); ++i)
        tables[i].fill(static_cast<std::uint8_t>(i));
    return tables;
}

namespace {

// Tables are carved from blocks of this size. A port's tables take at most a few hundred KiB, so little
// is left unused at a block's end; a block is aligned to its size, so that the system may back it with
// one large page instead of 512 small ones.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
// Blocks kept for the next layout once their own is let go: a reload of a layout of a million lights
// (about 24 MiB of tables) finds all it needs. Beyond that they go back to the system.
constexpr std::size_t kKeptBlocks = 32;

// Under the address sanitizer a block is poisoned but for the tables carved from it, with a gap
// between them, so that a write past one table's end is caught as it would be on the heap.
#ifdef LUMAGRID_ADDRESS_SANITIZER
constexpr std::size_t kGapBytes = 32;
void Poison(void* at, std::size_t bytes) {
    ASAN_POISON_MEMORY_REGION(at, bytes);
}
void Unpoison(void* at, std::size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
}
#else
constexpr std::size_t kGapBytes = 0;
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
#endif

struct BlockPool {
    BlockPool() { blocks.reserve(kKeptBlocks); } // a store's release never allocates
    std::mutex mutex;
    std::vector<std::byte*> blocks; // each kBlockBytes long, written by an earlier layout
};

BlockPool& Pool() {
    // Never destroyed: a layout held by another static object may be let go while the process exits.
    static BlockPool* const pool = new BlockPool();
    return *pool;
}

std::byte* MapBlock(std::size_t bytes) {
    // Mapped one block longer than asked and trimmed to an aligned run.
    const std::size_t mapped = bytes + kBlockBytes;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (base + kBlockBytes - 1) & ~std::uintptr_t{kBlockBytes - 1};
    if (aligned > base)
        ::munmap(p, aligned - base);
    if (const std::uintptr_t tail = base + mapped - (aligned + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // a hint: failing changes nothing
#endif
    return reinterpret_cast<std::byte*>(aligned);
}

} // namespace

LayoutStore::~LayoutStore() {
    BlockPool& pool = Pool();
    std::scoped_lock guard(pool.mutex);
    for (const Block& block : blocks_) {
        Poison(block.data, block.size);
        if (block.size == kBlockBytes && pool.blocks.size() < kKeptBlocks)
            pool.blocks.push_back(block.data);
        else
            ::munmap(block.data, block.size);
    }
}

void* LayoutStore::AllocateBytes(std::size_t bytes, std::size_t align) {
    if (bytes > (std::size_t{1} << 40))
        throw std::bad_alloc();
    // Eight-byte steps at least: the sanitizer poisons memory in runs of eight.
    align = std::max<std::size_t>(align, 8);
    if (!blocks_.empty()) {
        const std::size_t at = (used_ + kGapBytes + align - 1) & ~(align - 1);
        if (at <= blocks_.back().size && bytes <= blocks_.back().size - at) {
            used_ = at + bytes;
            Unpoison(blocks_.back().data + at, bytes);
            return blocks_.back().data + at;
        }
    }
    blocks_.reserve(blocks_.size() + 1); // so that a block once taken is always recorded
    Block block;
    if (bytes <= kBlockBytes) {
        BlockPool& pool = Pool();
        std::scoped_lock guard(pool.mutex);
        if (!pool.blocks.empty()) {
            block = {pool.blocks.back(), kBlockBytes};
            pool.blocks.pop_back();
        }
    }
    if (block.data == nullptr) {
        const std::size_t size = std::max((bytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes, kBlockBytes);
        block = {MapBlock(size), size};
        Poison(block.data, block.size);
    }
    blocks_.push_back(block);
    used_ = bytes;
    Unpoison(block.data, bytes);
    return block.data;
}

} // namespace lumagrid::engine
