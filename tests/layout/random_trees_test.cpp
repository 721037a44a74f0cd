// Whole frames of generated trees, compared bit for bit with the frames the engine drew when it
// rebuilt every Dynamic at each query that missed a one-area memo. Memo and reuse strategies may
// change how often callbacks run, never what is drawn.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "recorder.h"

using namespace layout_test;
using layout::XAlign;
using layout::YAlign;

namespace {

// Raw engine output only: the standard distributions differ between library implementations.
class Dice {
public:
    // Equal seeds replay equal sequences, which lets a callback regenerate its subtree and a test
    // seed stand for a whole frame.
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    // Yields 0 to n - 1 and uses up one engine output; n must not be zero.
    std::uint32_t below(std::uint32_t n) { return engine_() % n; }
    // Picks one of 1000 evenly spaced steps starting at lo, with hi itself left out. For
    // between(5, 120), a draw of 500 gives 5 + 115 * 0.5 = 62.5.
    float between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(below(1000)) / 1000.f; }
    std::uint32_t seed() { return engine_(); }

private:
    // Every draw advances this state, so adding, removing or reordering a draw changes all later
    // choices made from the same Dice.
    std::mt19937 engine_;
};

// Declared early because tree, children, container and decorate call one another.
Node tree(Dice& dice, int depth);

std::vector<Node> children(Dice& dice, int depth)
{
    std::vector<Node> nodes;
    // One to four children, so a generated container is never empty.
    const std::uint32_t count = 1 + dice.below(4);
    for (std::uint32_t i = 0; i < count; ++i) nodes.push_back(tree(dice, depth - 1));
    return nodes;
}

Node container(Dice& dice, int depth)
{
    // Drawn before the container kind, so a stack uses up these draws too although it takes no
    // spacing. A zero spacing costs one draw, a nonzero choice two.
    const float spacing = dice.below(2) ? 0.f : dice.between(0, 9);
    Node n = [&] {
        switch (dice.below(3)) {
        case 0:
            return layout::row_spaced(spacing, children(dice, depth));
        case 1:
            return layout::column_spaced(spacing, children(dice, depth));
        default:
            return layout::stack(children(dice, depth));
        }
    }();
    // Each axis is aligned independently in about one case of three; otherwise the container keeps
    // its unset alignment. The second draw happens only when the first is zero.
    if (dice.below(3) == 0) n = std::move(n).content_x_align(static_cast<XAlign>(dice.below(3)));
    if (dice.below(3) == 0) n = std::move(n).content_y_align(static_cast<YAlign>(dice.below(3)));
    return n;
}

Node leaf_of(Dice& dice)
{
    // Drawn even when the result is a space, which has no use for it. Names may repeat; that does
    // no harm, as the digest goes by draw order and never looks a mark up by name.
    std::string name = "n" + std::to_string(dice.below(100000));
    switch (dice.below(3)) {
    case 0:
        return leaf(std::move(name));
    case 1:
        return probe(std::move(name));
    default:
        return space();
    }
}

// Sizing, wrapping and attaching, picked at random around a node.
Node decorate(Dice& dice, Node n, int depth)
{
    // Picks 0 to 5 set bounds, an aspect ratio or a height callback; 13 falls to the default and
    // leaves the node as it is.
    const std::uint32_t pick = dice.below(14);
    // Merged bounds could cross (a minimum above an earlier maximum), which stops the program.
    if (pick <= 5 && n.value.is<Value::Explicit>()) n = std::move(n).offset(0, 0);
    // An example of crossing bounds is width(5) followed by min_width(40), which merged would ask
    // for 40 to 5. The zero offset above separates the two, so the new sizing starts its own
    // Explicit node.
    switch (pick) {
    case 0:
        return std::move(n).width(dice.between(5, 120));
    case 1:
        return std::move(n).height(dice.between(5, 80));
    case 2:
        // These bounds lie on different axes, so the pair cannot cross.
        return std::move(n).min_width(dice.between(5, 60)).max_height(dice.between(90, 200));
    case 3:
        return std::move(n).max_width(dice.between(60, 150));
    case 4:
        return std::move(n).aspect(dice.between(0.3f, 3));
    case 5: {
        // Drawn once and captured by value, because the callback runs during layout and must
        // return the same height for the same width each time: 100 wide at ratio 0.5 is 50 high.
        const float ratio = dice.between(0.1f, 1);
        return std::move(n).dynamic_height([ratio](float w, State&, Context&) { return w * ratio; });
    }
    case 6:
        return std::move(n).pad(dice.between(0, 6), dice.between(0, 6), dice.between(0, 6), dice.between(0, 6));
    case 7:
        return std::move(n).offset(dice.between(-5, 5), dice.between(-5, 5));
    case 8:
        return std::move(n).visible(dice.below(4) != 0);
    case 9:
        // Depth can drop below zero here, since leaves are decorated too. Depth therefore does not
        // bound this recursion; chance does: a node gets one layer on average and 2 of 14 picks
        // attach a tree, so each leaf leads to about 1/7 of another.
        return std::move(n).attach_under(tree(dice, depth - 1));
    case 10:
        return std::move(n).attach_over(tree(dice, depth - 1));
    case 11:
        // Sets only expansion and alignment, not bounds, so it may merge into an existing Explicit
        // node without the separating offset.
        return std::move(n).expand_x().x_align(static_cast<XAlign>(dice.below(3)));
    case 12:
        return std::move(n).expand_y().y_align(static_cast<YAlign>(dice.below(3)));
    default:
        return n;
    }
}

Node tree(Dice& dice, int depth)
{
    Node n = [&]() -> Node {
        // At depth zero or below the kind is fixed as a leaf and no number is drawn. Above that,
        // one in six is a leaf, two a container, two a Dynamic and one an area reader.
        const std::uint32_t kind = depth <= 0 ? 0 : dice.below(6);
        if (kind == 0) return leaf_of(dice);
        if (kind <= 2) return container(dice, depth);
        if (kind == 3 || kind == 4) {
            // Rebuilt from its seed, so every build returns the same subtree.
            const std::uint32_t seed = dice.seed();
            // Seed and depth are captured by value since the builder runs after this function has
            // returned. The inner Dice is separate, so however often the builder runs, it cannot
            // shift the draws of the surrounding tree.
            return layout::dynamic<State, Context>([seed, depth](State&, Context&) {
                Dice inner(seed);
                return tree(inner, depth - 1);
            });
        }
        const std::uint32_t seed = dice.seed();
        return layout::area_reader<State, Context>([seed, depth](Area a, State&, Context&) {
            // Mixing in the truncated width makes the subtree depend on the area handed over:
            // 100.2 and 100.9 give the same tree, 101 another. A reader called with a different
            // width thus tends to show up in the digest.
            Dice inner(seed ^ static_cast<std::uint32_t>(a.width));
            return tree(inner, depth - 1);
        });
    }();
    // Zero to two layers, each applied to the result of the one before, so the last ends up
    // outermost.
    const std::uint32_t layers = dice.below(3);
    for (std::uint32_t i = 0; i < layers; ++i) n = decorate(dice, std::move(n), depth);
    return n;
}

// FNV-1a over the drawn marks in draw order: names, visibility and the bits of every area.
std::uint64_t digest(const std::vector<Mark>& marks)
{
    // A frame without marks returns this starting value unchanged, which is why it recurs in the
    // expected table.
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Updates h through the reference capture, so the result depends on the order of the calls as
    // well as on their bytes. The multiplication wraps modulo 2^64.
    auto mix = [&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    };
    for (const auto& m : marks) {
        // The name goes in without its length; the area and visibility bytes that follow separate
        // it from the next name.
        mix(m.name.data(), m.name.size());
        // Gathers the floats into one contiguous block. Hashing their bits tells 0.0 from -0.0 and
        // catches a difference in the last place, but also ties the digest to the byte order of
        // the machine.
        const float values[] = {m.area.x, m.area.y, m.area.width, m.area.height};
        mix(values, sizeof values);
        mix(&m.visible, 1);
    }
    return h;
}

std::vector<Mark> frame(std::uint32_t seed)
{
    Dice dice(seed);
    // Comes before the window because both draw from the same Dice; any change in the number of
    // draws a tree makes also changes the window.
    Node root = tree(dice, 6);
    // Braces guarantee that the four draws happen from left to right. Origins may be negative or
    // fractional, so the frame does not rely on starting at zero or on whole units.
    const Area window{dice.between(-20, 20), dice.between(-20, 20), dice.between(50, 600), dice.between(50, 400)};
    return run(std::move(root), window);
}

// Recorded from the engine before its memo kept more than one area.
constexpr std::uint64_t expected[] = {
    0xfefccffbf00948bcull, 0x18e926e0a97feaa9ull, 0xcbf29ce484222325ull, 0x1fe4900f4b7c232bull, 0x41601734a9acb10dull,
    0xdd189febb5ae8671ull, 0x7da02e2a00c88917ull, 0xe3c299a4b4cb57bbull, 0x7f492c879ad3f13eull, 0x8d829efd63b3fbe5ull,
    0xcbf29ce484222325ull, 0x7f980d14ad967a75ull, 0x98e063f1cc4c555cull, 0x8e2e73fcadb50d43ull, 0x6e60a6ae775958caull,
    0x8b057cf7558f6aabull, 0x69dabb4a82debf44ull, 0x2f2c026c9d1e46c5ull, 0xf4716c93b4a01142ull, 0x25f0075adada1412ull,
    0x3ec44b15e4751d63ull, 0x85769802feeb05b1ull, 0x0c45b6d34cb20e9dull, 0xe53a7c3f2a61c819ull, 0x57bab9be63a4165dull,
    0xdf2553c341e20dd2ull, 0xddcb9c42cb000f8aull, 0xab00fb67b137c3cfull, 0xb02f6576b89dc0e9ull, 0xa2bfb1028863d5adull,
    0x492a1a61ff1a5f19ull, 0x469136f3ca181bfcull, 0x770f69c45cd40699ull, 0xcbf29ce484222325ull, 0x9194acc195c9757dull,
    0xcbf29ce484222325ull, 0x96d943e8a12d3dd9ull, 0xcd1cb992cafd0736ull, 0xe6fb61e702f50e9eull, 0xb9f97595ad7fec19ull,
    0x03c1820e726e5fc6ull, 0x68ae7a6edcf0196full, 0x61b4cd91fffa813full, 0x31b264c1b04192c1ull, 0x86d0355de4c74d0full,
    0xecae8eb27c7cdad9ull, 0x42078b76df6a03feull, 0x15b6da59bc2fb0c7ull, 0x88d2186d56cc1946ull, 0x963e3d828f3856bcull,
    0xe091a9371bda3902ull, 0x770f7c4b70e88570ull, 0xcbf29ce484222325ull, 0x873a5a7927a40b02ull, 0x8e62507f3c00fce3ull,
    0x27dbf0986612f4e3ull, 0xc16e393b8b31b52cull, 0x88b21e312bcfd3c2ull, 0xd8e438b0c31d783full, 0x2d35c0a290d74944ull,
    0x6418864e187a71a3ull, 0x43e7bda87c862069ull, 0xb4e5c404db25df2aull, 0xb109dff9c67a2477ull, 0xbf74d8e1514ce252ull,
    0xcbf29ce484222325ull, 0x301a40714168166eull, 0x0c696bb2493d8054ull, 0x40d3a7fcf11ad74full, 0xfe40af40f1579f18ull,
    0xc7d0b6c6b46610feull, 0xcc1104ac4b39c48dull, 0xcbf29ce484222325ull, 0x137a46d3f74f06ccull, 0x2ccd3f87dd699565ull,
    0x7bbcbb6980e9479dull, 0x9f1e74a605452c9aull, 0xc058d00dd4b4fc2full, 0xc07e3c56b3f93cdaull, 0xced775bc09c303a4ull,
    0xc0e94d102211a41dull, 0x590d68665fe2f221ull, 0xc7cc8266d4675a72ull, 0x689e2d9404dc1e0bull, 0x6d94016d29b6320cull,
    0xcbf29ce484222325ull, 0x72f3eda9f24a27faull, 0x5ec31a7316a68d21ull, 0x235c8c6228fbab4eull, 0xbb9e9acc617f481full,
    0x776e06834c40a4efull, 0x8a2f75d11f2d7a4bull, 0xf8d0c5ad0d10d405ull, 0xe1a0844cbf8d105bull, 0x17078af0bfd638ddull,
    0x1c0975c89ee767caull, 0x59732c01ba2a1de0ull, 0x53a08a6ad2b30595ull, 0x0af79ca26bf3c665ull, 0xb9db4245639fad65ull,
    0xfc835d9cc3a12006ull, 0x7726d4c0b1c64bfdull, 0x38c937fc4d34a7a9ull, 0xf75050f4607535c2ull, 0xa036d888c2a19adcull,
    0x3054359c913581c8ull, 0x87f9e0e7bfed4d8cull, 0xcda425e838c51f92ull, 0x8096f50c16b158fdull, 0x69b55f9abb7b3c75ull,
    0x908f01a823c2ea8bull, 0x59f19b0be5933385ull, 0x2a81151770a9149eull, 0x5dd4d464b9e3f3eaull, 0x8b25296d2f8be396ull,
    0x992722bd244e272dull, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull, 0xc1518b5a2cf97732ull, 0x740597f0707762e8ull,
    0xcbf29ce484222325ull, 0xbd7dea585c456cefull, 0xba4a3585aec56882ull, 0x9efb8384211a2430ull, 0xda3a3030f06d060cull,
    0xe5ba0fd5de730c33ull, 0xcbf29ce484222325ull, 0xfcbb40f53accfc2bull, 0x91f5345722a25f88ull, 0x56c0effec875bb90ull,
    0xcbf29ce484222325ull, 0x2c7c1a7bb6badb3dull, 0x11b8d44c68944605ull, 0xef10b9ee87883a67ull, 0x745a0ece38df94d9ull,
    0xc3a678db8ce34847ull, 0x62cbf16a68bc695full, 0xb05e8afa264fcc23ull, 0xa087b9aa95d2a706ull, 0x95be0e162e7a5617ull,
    0xcbf29ce484222325ull, 0x7c2f24a6371fe29bull, 0x7fd4202054784fefull, 0x5cab16b9b8d0d425ull, 0x6d778ed9e8ab7a93ull,
    0x7ee1c3f162c6cc1bull, 0x5ca79ae7b88128d3ull, 0x290d7543e034e923ull, 0x56e58021150a4ff6ull, 0x29c09a0e49f112e1ull,
    0x8618fec28f24da00ull, 0xcbf29ce484222325ull, 0x0207dfe860d93c86ull, 0x81aa0e39a0b3e5b5ull, 0x9efdb3f6052b52beull,
    0xe4ab84b8fce75ddfull, 0xbb0cfc6915a72cb9ull, 0x697fe3757c9b62c1ull, 0x4c13f19f4d5bd396ull, 0x483e90504f5154bdull,
    0xde64bc11f90794e6ull, 0xf5c7a95ae92a4b1aull, 0x717c42fac7464fccull, 0xa9d09fb4e72f7619ull, 0xd846c278eaf2d729ull,
    0xcbf29ce484222325ull, 0xb6058eb6ec83d14bull, 0x2ff4d2d26c2fc85full, 0xcbf29ce484222325ull, 0x5f8929bbd54d936aull,
    0x35d28d46737b64eaull, 0x213d79f2e07a1ea9ull, 0xc2777a22caf8db8eull, 0xfce64d8cc5e890f3ull, 0xbfc398559cc070e3ull,
    0x04192c741edd424bull, 0x5c1a8ae28642451bull, 0xcbf29ce484222325ull, 0x76e8144529f4f9e3ull, 0xf57633ca2fb3b87eull,
    0x5ff0f1865b7e1b43ull, 0x0ea4b81774a7955full, 0x353bc7b689d10f1aull, 0x2d37e9065992d73cull, 0xbf27346d89d99fdcull,
    0xca2406373ca53f8full, 0xd6323e67a0e1c846ull, 0xd581882d51b853d6ull, 0xf161a0bccbec4996ull, 0x2029dc6f824311ccull,
    0xb4938b838f72ae6cull, 0xabc9931b4a74530dull, 0x329e7d3faed37044ull, 0x5cfb2af7f90e217bull, 0xab59dbeec52a89dcull,
    0xe1be09f8275e6799ull, 0xe94d330b6c6a95cfull, 0x551404e87bfa7874ull, 0xcf3c073d9bf17f8eull, 0x99609081325810cbull,
    0x1a2234c128970f2aull, 0x874a938fc92bc3b5ull, 0x79467b13ee1ab479ull, 0xa7d5af72fa15cf0full, 0x37d59ab983b48046ull,
    0xcbf29ce484222325ull, 0xd5ed3cd0eecc6ffaull, 0x3db9ba84ddffb962ull, 0x4206683e604b7efbull, 0xb094fb5229c3381bull,
    0xcbf29ce484222325ull, 0xcbf29ce484222325ull, 0x126766b52773e05bull, 0x2dfb9a2d2b7c29c7ull, 0xf334dfe6d8e2dc94ull,
    0x36b7b08bc8ea3868ull, 0xcbf29ce484222325ull, 0x3e61729c3a77fe6bull, 0x4be1d5b4d0679282ull, 0x7db06624d0f17d86ull,
    0x966faa92e1eb184aull, 0x41db1bf6417e446eull, 0x840d42191a5a75e2ull, 0xe384fc5aafec3dbcull, 0xc45bc8672f2d9d2bull,
    0x734fd99cf03bd735ull, 0x38358229f3fc2342ull, 0xea8471d1e62a8c35ull, 0x1c7e879271894f47ull, 0xa93c1db9db943681ull,
    0xb58af15eab26a3b6ull, 0xea4b8db9539464c3ull, 0x0d511c8b9ac9dae9ull, 0x6bf010f49a4834c5ull, 0x8df241e61b9868ddull,
    0xec95127e74e71281ull, 0x963167bf5db9a076ull, 0xadced9fed6fd02a1ull, 0x9be4ecff25eae1dcull, 0x5b54ae3b61ad8b59ull,
    0x59cf3bdfe48740f9ull, 0xabb6d055b953d04bull, 0x649fb899d7904cf2ull, 0xc493f72718d46d3bull, 0x8a0fdacac4da4fd9ull,
    0xcc52a52c7eb8b2f0ull, 0x105c6e66652a4ff7ull, 0xfde61570fb78bbd5ull, 0xcbf29ce484222325ull, 0x076de9fa645dd1e3ull,
    0xd121f172821c4a7eull, 0xc802aa9b792e4c75ull, 0x3133ff1f5d0c8840ull, 0xc2c0e5b2e10d6b81ull, 0xca9283156e8dc227ull,
    0xa40da586428d5d4dull, 0x3bd420ceda98ab13ull, 0xb0ce48dc56179100ull, 0x548eb0721ac32b50ull, 0x7e61352bda2af05dull,
    0xcbf29ce484222325ull, 0x62735d64a9266fc5ull, 0xaf0a62538d42aa3eull, 0xc56f7ca1057c961full, 0xcbf29ce484222325ull,
    0x2ac83b0337be92d8ull, 0x84aa5cbd5f652ff5ull, 0xd0d1f3439a80cc4eull, 0xdeb9a7ee92637208ull, 0x960abdb9b2a768f6ull,
    0x76766050de2a0c5cull, 0x2a50e30adf05b323ull, 0x1f7ddbd121250cb6ull, 0x19455d2bd1ae9465ull, 0x5d4989c9b249e0c1ull,
    0xedcad1c7d668d0fdull, 0x1d8f7ce381740de1ull, 0xcbf29ce484222325ull, 0x51b57ee47967daa7ull, 0x503eee3bb29c0e66ull,
    0x449f539f0589951bull, 0x3824d20d0da30bc0ull, 0x4b3079d9c8fac431ull, 0x8ab96e1f05b6ad36ull, 0xea05a13a2114951full,
    0xe8c73c6d67fa6278ull, 0xd97f788c9003db8full, 0x1a56010541ade7c5ull, 0xcbf29ce484222325ull, 0xa09027fe78b31d57ull,
    0x5a0295b9f9e55291ull, 0xdbefc47fbe8cdb88ull, 0x64af16429b5d37f6ull, 0x2f24c06c74da5225ull, 0xf6c086a1f16284d0ull,
    0xf4adfa0ad6cdaea8ull, 0x23ebb2ebb7ba24edull, 0x6745a6c5bc7bd476ull, 0xcc3690b6c40c2adeull, 0x7c05e57483d5a1b1ull,
};

TEST(RandomTrees, FramesAreUnchangedBitForBit)
{
    // The index in the table is the seed, so entries cannot be reordered or removed from the
    // middle; new ones go at the end. Changing any draw or range in the generator invalidates the
    // recorded values even if the engine is untouched.
    for (std::uint32_t seed = 0; seed < std::size(expected); ++seed) {
        const std::uint64_t got = digest(frame(seed));
        // A mismatch does not stop the loop, so one run lists every seed that differs.
        EXPECT_EQ(got, expected[seed]) << "seed " << seed;
    }
}

}  // namespace
