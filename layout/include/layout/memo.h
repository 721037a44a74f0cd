#pragma once

// The memo a container or wrapper keeps of each child's constraints answers within one frame.
//
// A pure subtree's answer is reused for any area (`Anywhere`) or for any area of a size asked
// before in this frame (`Size`); subtrees holding area readers or custom nodes (`Exact`) keep
// only the area last asked about, and an absent answer of theirs is never reused. Reuse changes
// how often callbacks run, never what is drawn.
//
// Every size asked of a `Size` subtree is kept (but for sized leaves, which answer again faster than
// they could be looked up): nested containers ask each child about their own area and the child's
// slot, and a child deep down is asked about a few sizes for every level above it. Keeping fewer
// makes it recompute its subtree for each of them, and the cost doubles per level.

#include <layout/constraints.h>
#include <layout/store.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace layout {

// How far a subtree's constraints answer depends on the area it is offered, which decides what its
// memo may reuse. Ordered: a container reaches as far as its farthest child.
enum class Reach : std::uint8_t {
    Anywhere,  // the same answer for every area
    Size,      // a function of the offered width and height alone: positions never change a size
    Exact,     // area readers and custom nodes: reused only for the very same area, as last asked
};

class Memo {
public:
    // The last query: its area and its answer, read in place by the parent's distribution. The
    // area and reach come first: a hit reads nothing else before the answer.
    Reach reach = Reach::Exact;  // until an answer says otherwise
    std::optional<Area> cache_area;
    std::optional<SizeConstraints> cached;

    // Whether the answer for `offered` is known; if so it is now `cached`.
    [[gnu::always_inline]] bool recall(Area offered)
    {
        if (!cache_area) return false;
        if (reach == Reach::Anywhere) return true;
        if (reach == Reach::Exact) return cached && *cache_area == offered;
        return same_size(*cache_area, offered) || (earlier_count_ && recall_earlier(offered));
    }

    // Stores the answer computed for `offered`; a `Size` answer keeps the one it replaces unless told
    // not to keep it.
    void remember(Area offered, Reach found, std::optional<SizeConstraints> answer, bool keep = true)
    {
        if (keep && found == Reach::Size && reach == Reach::Size && cache_area)
            keep_earlier();
        else if (found != Reach::Size)
            earlier_count_ = 0;
        cached = std::move(answer);
        cache_area = offered;
        reach = found;
    }

private:
    struct Earlier {
        float width = 0, height = 0;
        std::optional<SizeConstraints> answer;
    };
    // Most children are asked about one or two sizes; the few asked about more chain blocks.
    struct Block {
        static constexpr std::uint32_t size = 4;
        Earlier entries[size];
        detail::Held<Block> next;
    };

    static bool same_size(Area a, Area b) { return a.width == b.width && a.height == b.height; }

    [[gnu::noinline]] bool recall_earlier(Area offered)
    {
        std::uint32_t left = earlier_count_;
        for (Block* b = earlier_.get(); b && left; b = b->next.get()) {
            for (std::uint32_t k = 0; k < Block::size && left; ++k, --left) {
                Earlier& e = b->entries[k];
                if (e.width != offered.width || e.height != offered.height) continue;
                // The hit becomes current; the current answer takes its place.
                e.width = cache_area->width;
                e.height = cache_area->height;
                std::swap(e.answer, cached);
                cache_area = offered;
                return true;
            }
        }
        return false;
    }

    [[gnu::noinline]] void keep_earlier()
    {
        detail::Held<Block>* link = &earlier_;
        for (std::uint32_t skip = earlier_count_ / Block::size; skip; --skip) link = &(*link)->next;
        if (!*link) *link = detail::hold<Block>();
        Earlier& e = (*link)->entries[earlier_count_ % Block::size];
        e.width = cache_area->width;
        e.height = cache_area->height;
        e.answer = std::move(cached);
        ++earlier_count_;
    }

    std::uint32_t earlier_count_ = 0;
    detail::Held<Block> earlier_;
};

}  // namespace layout
