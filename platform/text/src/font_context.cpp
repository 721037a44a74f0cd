/*
 * Turns font files into a list of faces and finds the face and weight that text should be shaped
 * with. Registration copies the file once and shares the copy between HarfBuzz and the renderer's
 * font handle. resolve picks a face by family and weight, then creates or reuses a HarfBuzz font
 * for it, with metrics read at that weight. These fonts are cached per face and are raw handles,
 * so Impl releases them by hand. Family names are compared in folded form.
 */
#include "text/font_context.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "context_impl.h"

extern const unsigned char tintwell_rubik_font[];
extern const std::size_t tintwell_rubik_font_size;

namespace platform::text {

namespace {

constexpr hb_tag_t weight_tag = HB_TAG('w', 'g', 'h', 't');
// Enough for every weight a UI uses; a weight animation would otherwise grow the cache forever.
constexpr std::size_t max_instances_per_face = 32;

// Shared by the whole process, so faces in different contexts get different ids too; atomic
// because contexts may be used on different threads.
std::atomic<std::uint64_t> next_font_id{1};

std::string fold(std::string_view name)
{
    std::string folded(name);
    // Only A to Z change: "RUBIK" becomes "rubik", while the bytes of non-ASCII letters stay as
    // they are.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return folded;
}

std::string name_of(hb_face_t* face, hb_ot_name_id_t id)
{
    hb_language_t english = hb_language_from_string("en", -1);
    // The first call only asks for the length, without the terminator. Zero means the face lacks
    // this name, and the caller tries another.
    unsigned length = hb_ot_name_get_utf8(face, id, english, nullptr, nullptr);
    if (length == 0) return {};
    std::string name(length, '\0');
    // HarfBuzz counts the terminating NUL in the buffer size, and it lands on the string's own
    // terminator. On return, size holds the length without it.
    unsigned size = length + 1;
    hb_ot_name_get_utf8(face, id, english, &size, name.data());
    name.resize(size);
    return name;
}

float position(hb_font_t* font, hb_ot_metrics_tag_t tag)
{
    hb_position_t value = 0;
    // The fallback variant fills in a usable value when the font has none for this metric.
    hb_ot_metrics_get_position_with_fallback(font, tag, &value);
    return float(value);
}

WeightedFont make_instance(const Face& face, float weight)
{
    WeightedFont instance;
    instance.weight = weight;
    instance.font = hb_font_create(face.face);
    // A scale of one unit per font unit yields positions in font units, so one instance serves
    // every text size.
    hb_font_set_scale(instance.font, int(face.units_per_em), int(face.units_per_em));
    if (face.has_weight_axis) {
        hb_variation_t variation{weight_tag, weight};
        // Must come before the metrics are read, since they can vary with the weight.
        hb_font_set_variations(instance.font, &variation, 1);
    }
    FontMetrics& m = instance.metrics;
    m.ascent = position(instance.font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    // HarfBuzz reports the descender as negative below the baseline; -250 is stored as 250.
    m.descent = -position(instance.font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    m.underline_offset = position(instance.font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    m.underline_size = position(instance.font, HB_OT_METRICS_TAG_UNDERLINE_SIZE);
    m.strikeout_offset = position(instance.font, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
    m.strikeout_size = position(instance.font, HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
    return instance;
}

void destroy_instances(Face& face)
{
    // WeightedFont has no destructor, so clearing the vector alone would leak the fonts. Pointers
    // to these instances are invalid afterwards.
    for (WeightedFont& instance : face.instances) hb_font_destroy(instance.font);
    face.instances.clear();
}

}  // namespace

std::span<const std::uint8_t> embedded_font() { return {tintwell_rubik_font, tintwell_rubik_font_size}; }

FontContext::Impl::~Impl()
{
    // Face holds raw handles and frees nothing itself, which lets the vector move its elements as
    // it grows; kept faces are released here.
    for (Face& face : faces) {
        destroy_instances(face);
        hb_face_destroy(face.face);
    }
}

ResolvedFont FontContext::Impl::resolve(std::string_view family, float weight)
{
    if (faces.empty()) return {};
    std::string wanted = fold(family);
    // Captures wanted by reference, so the fallback on the next line also changes what the loop
    // below matches.
    auto in_family = [&](const Face& f) { return f.folded_family == wanted; };
    if (std::none_of(faces.begin(), faces.end(), in_family)) wanted = faces.front().folded_family;

    // A variable face covering the weight wins; otherwise the nearest static weight.
    Face* best = nullptr;
    float best_distance = INFINITY;
    for (Face& face : faces) {
        if (!in_family(face)) continue;
        // For weight 400, a variable face spanning 300-900 scores 0 and a static 400 scores 0.5,
        // so the variable one wins. For 950 the variable face scores 50 and a static 900 scores
        // 50.5.
        float distance = face.has_weight_axis ? std::max({0.0f, face.weight_min - weight, weight - face.weight_max})
                                              : std::abs(face.weight_class - weight) + 0.5f;
        // The strict comparison leaves a tie with the face registered first.
        if (distance < best_distance) {
            best = &face;
            best_distance = distance;
        }
    }

    float effective = best->has_weight_axis ? std::clamp(weight, best->weight_min, best->weight_max) : weight;
    // Exact float comparison works because the stored weight is the same clamped value: 950 and
    // 1000 both become 900 on a 300-900 axis and share an instance.
    auto found = std::find_if(best->instances.begin(), best->instances.end(),
                              [&](const WeightedFont& i) { return i.weight == effective; });
    if (found == best->instances.end()) {
        // The whole cache of this face is dropped when full, including instances returned earlier.
        if (best->instances.size() >= max_instances_per_face) destroy_instances(*best);
        best->instances.push_back(make_instance(*best, effective));
        found = best->instances.end() - 1;
    }
    // Both pointers lead into vectors. Use them before the next resolve, which may move or destroy
    // instances, and before registering more faces.
    return {best, &*found, effective};
}

// The special members are defined here because unique_ptr needs the complete Impl to destroy it. A
// moved-from context holds no Impl and can only be destroyed or assigned to.
FontContext::FontContext() : impl_(std::make_unique<Impl>()) {}
FontContext::~FontContext() = default;
FontContext::FontContext(FontContext&&) noexcept = default;
FontContext& FontContext::operator=(FontContext&&) noexcept = default;

void FontContext::register_embedded_font() { register_fonts(embedded_font(), std::string(default_family)); }

Registration FontContext::register_fonts(std::span<const std::uint8_t> bytes, std::optional<std::string> family)
{
    Registration result;
    // Copying frees the caller from keeping its buffer alive.
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    // The blob keeps its own reference to the bytes, so faces outlive nothing they read.
    auto* keeper = new std::shared_ptr<const std::vector<std::uint8_t>>(data);
    // The callback deletes the keeper when HarfBuzz drops its last reference to the blob, and with
    // it the blob's share of the bytes.
    hb_blob_t* blob = hb_blob_create(
        reinterpret_cast<const char*>(data->data()), unsigned(data->size()), HB_MEMORY_MODE_READONLY, keeper,
        [](void* p) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(p); });
    unsigned count = hb_face_count(blob);
    for (unsigned index = 0; index < count; ++index) {
        hb_face_t* face = hb_face_create(blob, index);
        // HarfBuzz returns an empty face instead of null for data it can't use, so the glyph count
        // is the test. Other faces of the file are still added.
        if (hb_face_get_glyph_count(face) == 0) {
            hb_face_destroy(face);
            continue;
        }
        Face entry;
        entry.face = face;
        // The lower bound of 1 keeps a zero from becoming the font scale.
        entry.units_per_em = std::max(1u, hb_face_get_upem(face));
        // The typographic family keeps weights together where the older family name may split
        // them, so it is tried first.
        entry.family = family ? *family : name_of(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
        if (entry.family.empty()) entry.family = name_of(face, HB_OT_NAME_ID_FONT_FAMILY);
        if (entry.family.empty()) entry.family = "Unnamed";
        entry.folded_family = fold(entry.family);
        // The index selects the face within a collection, as they share the same bytes.
        entry.font = render::Font{data, index, next_font_id++};
        hb_ot_var_axis_info_t axis;
        if (hb_ot_var_find_axis_info(face, weight_tag, &axis)) {
            entry.has_weight_axis = true;
            entry.weight_min = axis.min_value;
            entry.weight_max = axis.max_value;
        }
        // The style value can only be read from a font, so a temporary one is made.
        hb_font_t* probe = hb_font_create(face);
        entry.weight_class = hb_style_get_value(probe, HB_STYLE_TAG_WEIGHT);
        hb_font_destroy(probe);
        if (std::find(result.families.begin(), result.families.end(), entry.family) == result.families.end())
            result.families.push_back(entry.family);
        impl_->faces.push_back(std::move(entry));
    }
    // Kept faces hold their own references to the blob, so only the local one ends here.
    hb_blob_destroy(blob);
    // An empty list means that no face was added; one usable face is enough for success.
    if (result.families.empty()) result.error = count == 0 ? "Not a font file" : "The font file has no usable face";
    return result;
}

std::vector<std::string> FontContext::families() const
{
    std::vector<std::string> names;
    for (const Face& face : impl_->faces)
        if (std::find(names.begin(), names.end(), face.family) == names.end()) names.push_back(face.family);
    return names;
}

bool FontContext::has_family(std::string_view family) const
{
    std::string wanted = fold(family);
    // Unlike resolve, this does not fall back, so it tells whether a family would be found by its
    // own name.
    return std::any_of(impl_->faces.begin(), impl_->faces.end(),
                       [&](const Face& f) { return f.folded_family == wanted; });
}

}  // namespace platform::text
