/*
 * Turns SVG text into a picture: a size plus a render scene filled with fills, strokes and layers.
 * load expands entities, parses the XML and hands the root element to Converter::convert, which
 * settles the size and root transform and then starts a recursive walk. On the way down, element
 * and children pass a style and a matrix by reference, cascade derives the element's own style,
 * shape builds its outline and draw emits it. The reference sizes and viewport_box_ are shared by
 * the walk, so convert must set them first; nested_viewport swaps the reference sizes around its
 * children and puts them back.
 */
#include <svg/svg.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "syntax.h"

namespace platform::svg {

using render::Affine;
using render::Color;
using render::Path;
using render::Point;

namespace {

// Deeper nesting is ignored: it draws nothing sensible and would only exhaust the stack.
constexpr int max_depth = 256;

// The colour counts only for Solid. CurrentColor stays symbolic through inheritance and is looked
// up in draw, so a child that inherits it uses its own colour property.
struct Paint {
    enum class Kind { None, Solid, CurrentColor } kind = Kind::None;
    Color color;
};

// The inherited properties.
struct Style {
    // These defaults are what the root element inherits: black fill, no stroke.
    Paint fill{Paint::Kind::Solid, {0, 0, 0, 1}};
    Paint stroke;
    float fill_opacity = 1;
    float stroke_opacity = 1;
    double stroke_width = 1;
    render::LineCap cap = render::LineCap::Butt;
    render::LineJoin join = render::LineJoin::Miter;
    double miter_limit = 4;
    render::FillRule fill_rule = render::FillRule::NonZero;
    Color color{0, 0, 0, 1};
    bool visible = true;
};

// Drops a namespace prefix, so "svg:rect" gives "rect". The view points into the given string and
// must not outlive it.
std::string_view local_name(const char* name)
{
    std::string_view view(name);
    const auto colon = view.rfind(':');
    return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

// Tells length which reference a percentage is taken from; other units ignore it.
enum class Axis { X, Y, Other };

// Properties of an element that its children do not inherit.
struct Own {
    // cascade resets these for each element. Opacity stays out of Style because it acts on the
    // finished element or group, so inheriting it would apply it twice.
    float opacity = 1;
    bool displayed = true;
    bool overflow_visible = false;
};

class Converter {
public:
    explicit Converter(render::Scene& scene) : scene_(scene) {}

    void convert(pugi::xml_node root, Picture& picture);

private:
    // Held by reference: the scene must outlive the converter.
    render::Scene& scene_;
    double reference_width_ = 0, reference_height_ = 0;  // what percentages refer to
    // The root viewport in output coordinates, used with an identity transform as the bounds of
    // layers that serve opacity alone.
    Path viewport_box_;

    std::optional<double> length(std::string_view text, Axis axis) const;
    double length_attribute(pugi::xml_node node, const char* name, Axis axis, double fallback = 0) const;
    Style cascade(pugi::xml_node node, const Style& parent, Own& own) const;
    void element(pugi::xml_node node, const Style& parent, const Affine& ctm, int depth);
    void children(pugi::xml_node node, const Style& style, const Affine& ctm, int depth);
    void nested_viewport(pugi::xml_node node, const Style& parent, const Affine& parent_ctm, int depth);
    std::optional<Path> shape(pugi::xml_node node, std::string_view name) const;
    void draw(const Path& path, const Style& style, float opacity, const Affine& ctm, bool fillable);
};

// Converts a length to user units, or gives nullopt when it can't be read. The unit must follow
// the number directly and in lower case, so "10 px" fails. "em" and "ex" are fixed at 16 and 8 and
// do not follow a font size.
std::optional<double> Converter::length(std::string_view text, Axis axis) const
{
    detail::Scanner in(detail::trim(text));
    const auto value = in.number();
    if (!value) return std::nullopt;
    const std::string_view unit = in.rest();
    double factor = 1;
    if (unit.empty() || unit == "px")
        factor = 1;
    else if (unit == "pt")
        factor = 96.0 / 72;
    else if (unit == "pc")
        factor = 16;
    else if (unit == "in")
        factor = 96;
    else if (unit == "cm")
        factor = 96 / 2.54;
    else if (unit == "mm")
        factor = 96 / 25.4;
    else if (unit == "em")
        factor = 16;
    else if (unit == "ex")
        factor = 8;
    else if (unit == "%") {
        // Lengths tied to neither axis use the diagonal over √2: for a 300 × 400 reference that is
        // 500 / 1.414 ≈ 353.6, so 10% is about 35.4.
        const double reference = axis == Axis::X   ? reference_width_
                                 : axis == Axis::Y ? reference_height_
                                                   : std::hypot(reference_width_, reference_height_) / std::sqrt(2.0);
        factor = reference / 100;
    } else {
        return std::nullopt;
    }
    // A finite number can still overflow once multiplied by its unit, so the product is tested
    // again.
    const double result = *value * factor;
    return std::isfinite(result) ? std::optional(result) : std::nullopt;
}

// Missing and unreadable attributes both give the fallback. Negative values pass through, so
// callers test the range themselves.
double Converter::length_attribute(pugi::xml_node node, const char* name, Axis axis, double fallback) const
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return fallback;
    return length(attribute.value(), axis).value_or(fallback);
}

// Keeps two outcomes apart: an empty Paint is an explicit "none", while nullopt means unreadable
// and makes cascade keep the paint it already has.
std::optional<Paint> parse_paint(std::string_view text)
{
    text = detail::trim(text);
    if (text == "none") return Paint{};
    if (text == "currentColor" || text == "currentcolor") return Paint{Paint::Kind::CurrentColor, {}};
    if (text.starts_with("url(")) {
        // Gradients and patterns are not drawn: use the fallback colour, else nothing.
        const auto close = text.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view fallback = detail::trim(text.substr(close + 1));
        if (fallback.empty()) return Paint{};
        // The rest is strictly shorter than the input, so the recursion ends. "url(#a) red" gives
        // red.
        return parse_paint(fallback);
    }
    if (const auto color = detail::parse_color(text)) return Paint{Paint::Kind::Solid, *color};
    return std::nullopt;
}

// Accepts a number or a percentage and clamps it: "50%" gives 0.5 and "1.5" gives 1. Anything left
// after the number or the percent sign makes the whole value unreadable.
std::optional<float> parse_opacity(std::string_view text)
{
    detail::Scanner in(detail::trim(text));
    auto value = in.number();
    if (!value) return std::nullopt;
    if (in.consume('%')) *value /= 100;
    if (!in.at_end()) return std::nullopt;
    return float(std::clamp(*value, 0.0, 1.0));
}

// Starts from a copy of the parent's style and runs attributes and style declarations through the
// same apply step. An unreadable value for most properties changes nothing, so the earlier value
// stands. Properties without inheritance go to own, which is reset first.
Style Converter::cascade(pugi::xml_node node, const Style& parent, Own& own) const
{
    Style style = parent;
    own = {};
    auto apply = [&](std::string_view name, std::string_view value) {
        value = detail::trim(value);
        if (value == "inherit") return;  // inherited properties already hold the parent's value
        if (name == "fill") {
            if (auto paint = parse_paint(value)) style.fill = *paint;
        } else if (name == "stroke") {
            if (auto paint = parse_paint(value)) style.stroke = *paint;
        } else if (name == "color") {
            if (auto color = detail::parse_color(value)) style.color = *color;
        } else if (name == "fill-opacity") {
            if (auto v = parse_opacity(value)) style.fill_opacity = *v;
        } else if (name == "stroke-opacity") {
            if (auto v = parse_opacity(value)) style.stroke_opacity = *v;
        } else if (name == "opacity") {
            if (auto v = parse_opacity(value)) own.opacity = *v;
        } else if (name == "stroke-width") {
            // Zero is kept and makes draw skip the stroke; negative widths are dropped.
            if (auto v = length(value, Axis::Other); v && *v >= 0) style.stroke_width = *v;
        } else if (name == "stroke-miterlimit") {
            detail::Scanner in(value);
            // A miter limit below 1 is rejected, since a miter is never shorter than the stroke is
            // wide.
            if (auto v = in.number(); v && in.at_end() && *v >= 1) style.miter_limit = *v;
        } else if (name == "stroke-linecap") {
            if (value == "butt")
                style.cap = render::LineCap::Butt;
            else if (value == "round")
                style.cap = render::LineCap::Round;
            else if (value == "square")
                style.cap = render::LineCap::Square;
        } else if (name == "stroke-linejoin") {
            // The two newer join kinds are drawn as plain miters.
            if (value == "miter" || value == "miter-clip" || value == "arcs")
                style.join = render::LineJoin::Miter;
            else if (value == "round")
                style.join = render::LineJoin::Round;
            else if (value == "bevel")
                style.join = render::LineJoin::Bevel;
        } else if (name == "fill-rule") {
            if (value == "nonzero")
                style.fill_rule = render::FillRule::NonZero;
            else if (value == "evenodd")
                style.fill_rule = render::FillRule::EvenOdd;
        } else if (name == "display") {
            // Any value but "none" displays the element, so a later declaration can undo an
            // earlier "none".
            own.displayed = value != "none";
        } else if (name == "overflow") {
            own.overflow_visible = value == "visible" || value == "auto";
        } else if (name == "visibility") {
            // Visibility is inherited and a child may switch it back on. That is why only draw
            // tests it and hidden groups are still walked.
            if (value == "visible")
                style.visible = true;
            else if (value == "hidden" || value == "collapse")
                style.visible = false;
        }
    };
    // Presentation attributes first; the style attribute overrides them.
    for (pugi::xml_attribute attribute : node.attributes()) apply(attribute.name(), attribute.value());
    // A missing attribute reads as an empty string, which skips the loop.
    std::string_view declarations = node.attribute("style").value();
    while (!declarations.empty()) {
        // Without a further ';' the position is npos, and substr then takes all that is left as
        // the last declaration.
        const auto end = declarations.find(';');
        const std::string_view declaration = declarations.substr(0, end);
        declarations = end == std::string_view::npos ? std::string_view{} : declarations.substr(end + 1);
        const auto colon = declaration.find(':');
        // Also passes over the empty pieces that a doubled or trailing ';' leaves.
        if (colon == std::string_view::npos) continue;
        std::string_view value = declaration.substr(colon + 1);
        // The mark is cut off so that the value can be parsed: "red !important" leaves "red ",
        // which apply trims. It adds no priority; the order of the declarations decides.
        if (const auto important = value.find("!important"); important != std::string_view::npos)
            value = value.substr(0, important);
        apply(detail::trim(declaration.substr(0, colon)), value);
    }
    return style;
}

// Builds the outline in the element's own user space; draw applies the matrix. nullopt means there
// is nothing to draw, be it for a missing size or for unusable data.
std::optional<Path> Converter::shape(pugi::xml_node node, std::string_view name) const
{
    if (name == "path") {
        // Path data is drawn up to its first error.
        std::string ignored;
        Path path = detail::parse_path_prefix(node.attribute("d").value(), ignored);
        if (path.empty()) return std::nullopt;
        return path;
    }
    if (name == "rect") {
        const double x = length_attribute(node, "x", Axis::X), y = length_attribute(node, "y", Axis::Y);
        const double w = length_attribute(node, "width", Axis::X), h = length_attribute(node, "height", Axis::Y);
        // A missing width or height reads as 0 and so drops the rectangle here.
        if (!(w > 0) || !(h > 0)) return std::nullopt;
        // "auto", like a missing, negative or unreadable radius, takes the other radius.
        auto radius = [&](const char* attribute, Axis axis) -> std::optional<double> {
            // A missing attribute arrives as empty text, which length rejects just as it rejects
            // "auto".
            const auto value = length(node.attribute(attribute).value(), axis);
            return value && *value >= 0 ? value : std::nullopt;
        };
        const auto given_rx = radius("rx", Axis::X), given_ry = radius("ry", Axis::Y);
        // With only rx = 4 both radii are 4, with only ry = 6 both are 6, and with neither the
        // corners are square.
        const double rx = given_rx.value_or(given_ry.value_or(0)), ry = given_ry.value_or(rx);
        return Path::rounded_rect(x, y, w, h, rx, ry);
    }
    if (name == "circle") {
        // A percentage radius refers to the diagonal, as a circle belongs to neither axis.
        const double r = length_attribute(node, "r", Axis::Other);
        if (!(r > 0)) return std::nullopt;
        return Path::circle(length_attribute(node, "cx", Axis::X), length_attribute(node, "cy", Axis::Y), r);
    }
    if (name == "ellipse") {
        // The fallback -1 marks a missing radius, and a negative one is treated alike. With only
        // ry = 5 both become 5; with neither both stay at -1 and the size test below rejects them.
        double rx = length_attribute(node, "rx", Axis::X, -1), ry = length_attribute(node, "ry", Axis::Y, -1);
        if (rx < 0) rx = ry;
        if (ry < 0) ry = rx;
        if (!(rx > 0) || !(ry > 0)) return std::nullopt;
        return Path::ellipse(length_attribute(node, "cx", Axis::X), length_attribute(node, "cy", Axis::Y), rx, ry);
    }
    if (name == "line") {
        Path path;
        path.move_to({length_attribute(node, "x1", Axis::X), length_attribute(node, "y1", Axis::Y)});
        path.line_to({length_attribute(node, "x2", Axis::X), length_attribute(node, "y2", Axis::Y)});
        return path;
    }
    if (name == "polyline" || name == "polygon") {
        // A trailing odd coordinate or a bad number ends the list: what came before is drawn.
        detail::Scanner in(node.attribute("points").value());
        Path path;
        in.skip_whitespace();
        while (!in.at_end()) {
            const auto x = in.number();
            in.skip_separator();
            // y is read only after a good x, so the single test below covers both. "0,0 10,10 20"
            // yields two points, and the lone 20 is dropped.
            const auto y = x ? in.number() : std::nullopt;
            if (!y) break;
            in.skip_separator();
            // An empty path marks the first pair, which has to start the subpath.
            if (path.empty())
                path.move_to({*x, *y});
            else
                path.line_to({*x, *y});
        }
        if (path.empty()) return std::nullopt;
        if (name == "polygon") path.close();
        return path;
    }
    return std::nullopt;
}

// Emits at most one fill and one stroke, the stroke on top. The opacity is the element's own and
// comes apart from the style, because it must cover both paints together.
void Converter::draw(const Path& path, const Style& style, float opacity, const Affine& ctm, bool fillable)
{
    if (!style.visible || path.empty()) return;
    auto resolve = [&](const Paint& paint, float paint_opacity) {
        // The lookup uses the drawn element's colour, not that of the ancestor which set the
        // paint. The paint's opacity then scales the alpha: 0.8 with fill-opacity 0.5 gives 0.4.
        Color color = paint.kind == Paint::Kind::CurrentColor ? style.color : paint.color;
        color.a *= paint_opacity;
        return color;
    };
    Color fill = resolve(style.fill, style.fill_opacity);
    Color stroke = resolve(style.stroke, style.stroke_opacity);
    // A fully transparent paint counts as absent, which also saves the layer when only the other
    // one remains.
    const bool fills = fillable && style.fill.kind != Paint::Kind::None && fill.a > 0;
    const bool strokes = style.stroke.kind != Paint::Kind::None && stroke.a > 0 && style.stroke_width > 0;
    // Opacity belongs to the element as a whole; it only needs a layer when fill and stroke overlap.
    const bool layered = opacity < 1 && fills && strokes;
    // With a single paint, scaling its alpha looks the same as a layer and costs less.
    if (!layered) fill.a *= opacity, stroke.a *= opacity;
    // Inside the layer both paints keep their own alpha and the result is faded once. Fading them
    // singly would let the fill show through the inner half of the stroke.
    if (layered) scene_.push_layer(render::BlendMode::Normal, opacity, {}, viewport_box_);
    if (fills) scene_.fill(style.fill_rule, ctm, fill, path);
    if (strokes) scene_.stroke({style.stroke_width, style.join, style.cap, style.miter_limit}, ctm, stroke, path);
    if (layered) scene_.pop_layer();
}

void Converter::element(pugi::xml_node node, const Style& parent, const Affine& parent_ctm, int depth)
{
    // The root enters at depth 0, and children adds one per level.
    if (depth > max_depth) return;
    const std::string_view name = local_name(node.name());
    const bool container = name == "g" || name == "a" || name == "svg";
    const bool drawable = name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
                          name == "polyline" || name == "polygon";
    // Other elements are skipped with their whole subtree, so shapes inside <defs>, for example,
    // are not drawn where they stand.
    if (!container && !drawable) return;
    // The root <svg> goes on as a plain container, because convert has already worked out its
    // viewport.
    if (name == "svg" && depth > 0) return nested_viewport(node, parent, parent_ctm, depth);

    Own own;
    const Style style = cascade(node, parent, own);
    Affine ctm = parent_ctm;
    // The element's own transform is applied first, then the parent's: scale(2) under
    // translate(10) takes x = 3 to 6 and then to 16. An unreadable transform leaves the parent's
    // matrix in force.
    if (const pugi::xml_attribute transform = node.attribute("transform"))
        if (const auto parsed = detail::parse_transform(transform.value())) ctm = parent_ctm * *parsed;

    if (drawable) {
        const auto path = shape(node, name);
        // A line encloses no area, so it is passed as not fillable.
        if (path && own.displayed && own.opacity > 0) draw(*path, style, own.opacity, ctm, name != "line");
        return;
    }

    // Either condition hides the whole subtree, and no descendant can undo it, unlike visibility.
    if (!own.displayed || own.opacity == 0) return;
    // Descendants may overlap, so a group's opacity is applied to the combined result. The pop
    // after the children must match this push.
    const bool layered = own.opacity < 1;
    if (layered) scene_.push_layer(render::BlendMode::Normal, own.opacity, {}, viewport_box_);
    children(node, style, ctm, depth);
    if (layered) scene_.pop_layer();
}

void Converter::children(pugi::xml_node node, const Style& style, const Affine& ctm, int depth)
{
    // Text, comments and other nodes that aren't elements are passed over.
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) element(child, style, ctm, depth + 1);
}

// Top left corner and size in user units. The size may be zero or negative until the caller has
// checked it.
struct ViewBox {
    double x, y, width, height;
};

// Needs exactly four numbers, parted by spaces or commas. Text that doesn't parse gives nullopt
// and is handled like a missing viewBox; the sign of the size is left to the callers.
std::optional<ViewBox> parse_view_box(std::string_view text)
{
    detail::Scanner in(text);
    double v[4];
    in.skip_whitespace();
    for (double& value : v) {
        const auto number = in.number();
        if (!number) return std::nullopt;
        value = *number;
        in.skip_separator();
    }
    if (!in.at_end()) return std::nullopt;
    return ViewBox{v[0], v[1], v[2], v[3]};
}

// Maps the viewBox onto the viewport as preserveAspectRatio says (default "xMidYMid meet").
Affine view_box_transform(const ViewBox& box, double width, double height, std::string_view aspect)
{
    aspect = detail::trim(aspect);
    if (aspect.starts_with("defer")) aspect = detail::trim(aspect.substr(5));
    // Divides by the box size, so callers must have ruled out a zero width or height.
    double sx = width / box.width, sy = height / box.height;
    // "none" stretches each axis by itself, so the box fills the viewport exactly and no alignment
    // is needed.
    if (aspect.starts_with("none")) return Affine::scale(sx, sy) * Affine::translate(-box.x, -box.y);
    double align_x = 0.5, align_y = 0.5;
    // In "xMinYMax" the parts sit at offsets 1 and 5, three letters each. An unknown part is
    // centred.
    if (aspect.size() >= 8 && aspect[0] == 'x') {
        const std::string_view x = aspect.substr(1, 3), y = aspect.substr(5, 3);
        align_x = x == "Min" ? 0 : x == "Max" ? 1 : 0.5;
        align_y = y == "Min" ? 0 : y == "Max" ? 1 : 0.5;
    }
    // A 100 × 50 box in a 200 × 200 viewport has sx = 2 and sy = 4. Meet takes 2, leaving 100
    // units of height and ty = 50 when centred; slice takes 4, overflows the width and gives tx =
    // -100.
    const double scale = aspect.ends_with("slice") ? std::max(sx, sy) : std::min(sx, sy);
    const double tx = (width - box.width * scale) * align_x, ty = (height - box.height * scale) * align_y;
    // Applied from right to left: move the box corner to the origin, scale, then align.
    return Affine::translate(tx, ty) * Affine::scale(scale) * Affine::translate(-box.x, -box.y);
}

void Converter::convert(pugi::xml_node root, Picture& picture)
{
    // Percentages in the root's own width and height have nothing to refer to: they count as absent.
    auto size_attribute = [&](const char* name) -> std::optional<double> {
        const std::string_view text = detail::trim(root.attribute(name).value());
        if (text.empty() || text.ends_with('%')) return std::nullopt;
        // The axis has no effect here, as percentages were turned away above.
        const auto value = length(text, Axis::Other);
        if (!value || *value < 0) return std::nullopt;
        return value;
    };
    std::optional<double> width = size_attribute("width"), height = size_attribute("height");
    const auto box = parse_view_box(root.attribute("viewBox").value());
    const bool usable_box = box && box->width > 0 && box->height > 0;
    // A missing side follows the viewBox's proportions: a 200 × 100 box with width 50 gives height
    // 25.
    if (usable_box) {
        if (!width && !height)
            width = box->width, height = box->height;
        else if (!width)
            width = *height * box->width / box->height;
        else if (!height)
            height = *width * box->height / box->width;
    }
    // Without a usable viewBox each missing side takes its own default, so width 100 alone gives
    // 100 × 150.
    const double w = width.value_or(300), h = height.value_or(150);
    picture.width = float(w);
    picture.height = float(h);
    // A finite double can become infinite as a float; both sides are then zeroed so that the
    // picture never reports an infinite size.
    if (!std::isfinite(picture.width) || !std::isfinite(picture.height)) picture.width = picture.height = 0;
    viewport_box_ = Path::rect(0, 0, w, h);

    Affine root_transform;
    if (box) {
        // A viewBox with no area disables rendering of the element.
        if (!usable_box) return;
        root_transform = view_box_transform(*box, w, h, root.attribute("preserveAspectRatio").value());
        // Percentages below the root are in viewBox units, before scaling: 50% of a box 24 wide is
        // 12.
        reference_width_ = box->width, reference_height_ = box->height;
    } else {
        reference_width_ = w, reference_height_ = h;
    }
    element(root, Style{}, root_transform, 0);
}

// An <svg> inside the document: a new viewport at x, y of width × height in the parent's user space, with
// its own viewBox, clipped to the viewport unless its overflow is visible.
void Converter::nested_viewport(pugi::xml_node node, const Style& parent, const Affine& parent_ctm, int depth)
{
    // Does the work of element for this node and goes straight to its children, so the cascade
    // happens here as well.
    Own own;
    const Style style = cascade(node, parent, own);
    if (!own.displayed || own.opacity == 0) return;
    const double x = length_attribute(node, "x", Axis::X), y = length_attribute(node, "y", Axis::Y);
    // These four lengths belong to the outer viewport, so they must be read before the reference
    // sizes change below. A missing width or height fills the outer viewport.
    const double width = length_attribute(node, "width", Axis::X, reference_width_);
    const double height = length_attribute(node, "height", Axis::Y, reference_height_);
    if (!(width > 0) || !(height > 0)) return;  // no area: not rendered
    const auto box = parse_view_box(node.attribute("viewBox").value());
    if (box && !(box->width > 0 && box->height > 0)) return;
    // The offset comes before the viewBox mapping, so content is first fitted to the viewport and
    // then moved to x, y.
    Affine ctm = parent_ctm * Affine::translate(x, y);
    if (box) ctm = ctm * view_box_transform(*box, width, height, node.attribute("preserveAspectRatio").value());

    const bool clipped = !own.overflow_visible;
    // The clip is carried by a layer, so one is pushed even at full opacity. Its rectangle is in
    // the parent's space and goes with parent_ctm, not with the mapped matrix used for the
    // content.
    const bool layered = clipped || own.opacity < 1;
    if (layered) {
        if (clipped)
            scene_.push_layer(render::BlendMode::Normal, own.opacity, parent_ctm, Path::rect(x, y, width, height));
        else
            scene_.push_layer(render::BlendMode::Normal, own.opacity, {}, viewport_box_);
    }
    // Siblings that follow still measure against the outer viewport. Nothing may return between
    // here and the restore, or their percentages would use the wrong size and the layer would stay
    // open.
    const double outer_width = reference_width_, outer_height = reference_height_;
    reference_width_ = box ? box->width : width, reference_height_ = box ? box->height : height;
    children(node, style, ctm, depth);
    reference_width_ = outer_width, reference_height_ = outer_height;
    if (layered) scene_.pop_layer();
}

}  // namespace

Result<Picture> load(std::string_view document)
{
    std::string entity_error;
    // Done before parsing because pugixml resolves only the predefined and character entities. The
    // optional owns the text that document then points to, so it has to stay in scope.
    const std::optional<std::string> expanded = detail::expand_internal_entities(document, entity_error);
    if (!entity_error.empty()) return Error{std::move(entity_error)};
    if (expanded) document = *expanded;
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed =
        xml.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return Error{"malformed XML at offset " + std::to_string(parsed.offset) + ": " + parsed.description()};
    const pugi::xml_node root = xml.document_element();
    if (!root) return Error{"the document has no svg root element"};
    // The prefix is ignored, so <svg:svg> is accepted as a root too.
    if (local_name(root.name()) != "svg")
        return Error{"the root element is <" + std::string(root.name()) + ">, not <svg>"};

    auto scene = std::make_shared<render::Scene>();
    Picture picture;
    Converter converter(*scene);
    converter.convert(root, picture);
    // The converter keeps its reference to the same scene: moving the pointer hands over ownership
    // without moving the object.
    picture.scene = std::move(scene);
    return picture;
}

}  // namespace platform::svg
