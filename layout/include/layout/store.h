#pragma once

// Storage for the blocks a frame's tree is made of: the nodes that wrappers own, the subtrees that
// Dynamic nodes build and the memos' extra entries.
//
// Every frame builds a tree about as large as the last one and drops it. Blocks are cut in order
// from slabs that the thread keeps: a slab whose blocks have all come back is cut again from its
// start, so each frame's tree lies in memory in the order it was built, which is the order the
// passes walk it, and dropping it returns nothing to the system allocator (which would hand the top
// of its heap back to the operating system and fault every page in again on the next frame).
//
// A tree may be dropped on another thread than the one that built it; such blocks are counted
// apart, and the owning thread finds their slabs empty when it next looks for one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace layout::detail {

class BlockArena;

// The arena of the running thread, absent before its first block and once the thread is ending.
inline thread_local BlockArena* thread_arena = nullptr;

class BlockArena {
public:
    static constexpr std::size_t slab_bytes = std::size_t{32} << 10;
    static constexpr std::size_t granule = 16;

    BlockArena() = default;
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;
    ~BlockArena()
    {
        // Slabs still holding blocks (a tree outliving its thread) are released by their last block.
        for (Slab* s : slabs_) s->orphan();
    }

    void* take(std::size_t size)
    {
        size = (size + granule - 1) / granule * granule;
        if (static_cast<std::size_t>(end_ - next_) < size) advance();
        void* block = next_;
        next_ += size;
        ++current_->taken;
        return block;
    }

    std::size_t slabs() const { return slabs_.size(); }

    // Any thread, any block that `take` cut.
    static void give(void* block) noexcept
    {
        Slab* s = Slab::of(block);
        BlockArena* own = thread_arena;
        if (own && s->owner.load(std::memory_order_relaxed) == own) {
            ++s->freed_here;
            // The slab being cut, now empty: cut it again from its start.
            if (s == own->current_ && s->empty()) own->restart();
        } else {
            s->freed_elsewhere.fetch_add(1, std::memory_order_seq_cst);
            if (!s->owner.load(std::memory_order_seq_cst) && s->empty()) s->release();
        }
    }

private:
    struct alignas(granule) Slab {
        std::atomic<BlockArena*> owner;
        std::size_t taken = 0;       // blocks cut since the slab was last empty; the owner's
        std::size_t freed_here = 0;  // of those, given back by the owner
        std::atomic<std::size_t> freed_elsewhere{0};
        std::atomic<bool> released{false};

        explicit Slab(BlockArena* o) : owner(o) {}
        static Slab* of(void* block)
        {
            return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(slab_bytes - 1));
        }
        char* first() { return reinterpret_cast<char*>(this) + sizeof(Slab); }
        char* end() { return reinterpret_cast<char*>(this) + slab_bytes; }
        bool empty() const { return taken == freed_here + freed_elsewhere.load(std::memory_order_seq_cst); }
        void reset()
        {
            taken = freed_here = 0;
            freed_elsewhere.store(0, std::memory_order_relaxed);
        }
        // Once, by whichever of the owner's end and the last block comes second.
        void release()
        {
            if (released.exchange(true)) return;
            this->~Slab();
            ::operator delete (static_cast<void*>(this), std::align_val_t{slab_bytes});
        }
        void orphan()
        {
            owner.store(nullptr, std::memory_order_seq_cst);
            if (empty()) release();
        }
    };

    void restart()
    {
        current_->reset();
        next_ = current_->first();
    }

    // The next empty slab after the last one taken, so slabs are cut in turn; a new one when none is.
    void advance()
    {
        const std::size_t count = slabs_.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = (scan_ + i) % count;
            Slab* s = slabs_[k];
            if (s != current_ && s->empty()) {
                scan_ = k + 1;
                use(s);
                return;
            }
        }
        void* memory = ::operator new (slab_bytes, std::align_val_t{slab_bytes});
        Slab* s = ::new (memory) Slab(this);
        slabs_.push_back(s);
        scan_ = slabs_.size();
        use(s);
    }
    void use(Slab* s)
    {
        s->reset();
        current_ = s;
        next_ = s->first();
        end_ = s->end();
    }

    std::vector<Slab*> slabs_;
    std::size_t scan_ = 0;
    Slab* current_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

struct ThreadArena {
    BlockArena arena;
    ThreadArena() { thread_arena = &arena; }
    ~ThreadArena() { thread_arena = nullptr; }
};

inline void* take_block(std::size_t size)
{
#if defined(__MINGW32__)
    // MinGW's emulated thread-locals can be freed and reused before their destructors run, so an
    // arena there is not ended with its thread: it lasts until the process ends. Trees are built
    // on the UI thread, which does too; a worker that built trees leaves its slabs behind.
    if (!thread_arena) thread_arena = new BlockArena();
#else
    if (!thread_arena) {
        // Blocks taken while the thread ends come from a fresh arena that ends at once; its slabs
        // are then released by their last block.
        static thread_local bool ended = false;
        static thread_local struct Guard {
            ThreadArena local;
            ~Guard() { ended = true; }
        } guard;
        if (ended) {
            BlockArena late;
            BlockArena* saved = thread_arena;
            thread_arena = &late;
            void* block = late.take(size);
            thread_arena = saved;
            return block;
        }
    }
#endif
    return thread_arena->take(size);
}

// Deleter of a block-held object.
template <class T>
struct GiveBack {
    void operator()(T* p) const noexcept
    {
        p->~T();
        BlockArena::give(p);
    }
};
template <class T>
using Held = std::unique_ptr<T, GiveBack<T>>;

template <class T, class... Args>
Held<T> hold(Args&&... args)
{
    static_assert(sizeof(T) <= BlockArena::slab_bytes / 8 && alignof(T) <= BlockArena::granule);
    void* block = take_block(sizeof(T));
    try {
        return Held<T>(::new (block) T(std::forward<Args>(args)...));
    } catch (...) {
        BlockArena::give(block);
        throw;
    }
}

}  // namespace layout::detail
