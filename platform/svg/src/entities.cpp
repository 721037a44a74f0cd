// Internal general entities, the one part of a DOCTYPE that SVG files from editors rely on (Illustrator
// exports declare namespaces and colours this way). The XML parser skips the DOCTYPE, so references are
// expanded in the text before it parses it.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "syntax.h"

namespace platform::svg::detail {

namespace {

// Generous for real documents, small enough that a hostile one fails fast.
constexpr std::size_t max_growth = std::size_t(1) << 20;
// The document's own text is at depth 0, so 16 entities may nest inside one another and a
// reference to a 17th fails. This also bounds the recursion of Expander::expand.
constexpr int max_nesting = 16;

bool is_name_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A cursor over text it does not own. The position never passes the end of the text: starts_with
// and name rely on that, because substr throws on a start beyond the size.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool at_end() const { return at_ >= text_.size(); }
    bool starts_with(std::string_view s) const { return text_.substr(at_).starts_with(s); }
    void skip(std::size_t n) { at_ = std::min(text_.size(), at_ + n); }
    void skip_space()
    {
        while (!at_end() && is_space(text_[at_])) ++at_;
    }
    // Moves past the next `end`; false when there is none.
    bool skip_past(std::string_view end)
    {
        const auto found = text_.find(end, at_);
        // With no terminator the cursor goes to the end, so an unclosed comment swallows the rest
        // and the loops that call this still finish.
        if (found == std::string_view::npos) return at_ = text_.size(), false;
        at_ = found + end.size();
        return true;
    }
    std::string_view name()
    {
        const std::size_t start = at_;
        while (!at_end() && is_name_char(text_[at_])) ++at_;
        return text_.substr(start, at_ - start);
    }
    std::optional<std::string_view> quoted()
    {
        // On failure, at a missing opening or closing quote, the cursor stays where it was.
        // Callers must then advance by themselves or they would loop for ever.
        if (at_end() || (text_[at_] != '"' && text_[at_] != '\'')) return std::nullopt;
        const char quote = text_[at_];
        const auto end = text_.find(quote, at_ + 1);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view value = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        return value;
    }
    // Past the '>' that ends a markup declaration, stepping over quoted strings.
    void skip_declaration()
    {
        // A '>' inside quotes does not end the declaration: in <!ENTITY a "x>y"> the whole value
        // is stepped over first. A quote without a partner is passed as an ordinary character.
        while (!at_end() && text_[at_] != '>')
            if (!quoted()) ++at_;
        skip(1);
    }
    std::size_t position() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

using Entities = std::map<std::string, std::string, std::less<>>;

// Reads the internal subset's entity declarations; returns where the document's content starts, or npos
// when there is no internal subset.
std::size_t read_doctype(std::string_view document, Entities& entities)
{
    Reader in(document);
    // An XML declaration, processing instructions and comments may stand before the DOCTYPE, in
    // any number.
    for (;;) {
        in.skip_space();
        if (in.starts_with("<?"))
            in.skip_past("?>");
        else if (in.starts_with("<!--"))
            in.skip_past("-->");
        else
            break;
    }
    if (!in.starts_with("<!DOCTYPE")) return std::string_view::npos;
    in.skip(9);
    // Public and system identifiers are stepped over whole, since a '[' or '>' inside their quotes
    // would otherwise look like the start of the subset or the end of the DOCTYPE.
    while (!in.at_end() && !in.starts_with("[") && !in.starts_with(">"))
        if (!in.quoted()) in.skip(1);
    if (!in.starts_with("[")) return std::string_view::npos;
    in.skip(1);
    while (!in.at_end()) {
        in.skip_space();
        if (in.starts_with("]")) {
            in.skip(1);
            in.skip_space();
            in.skip(1);  // '>'
            return in.position();
        }
        if (in.starts_with("<!--")) {
            in.skip_past("-->");
        } else if (in.starts_with("<?")) {
            in.skip_past("?>");
        } else if (in.starts_with("<!ENTITY")) {
            in.skip(8);
            in.skip_space();
            const bool parameter = in.starts_with("%");
            // A parameter entity is read like a general one so that the cursor stays in step, but
            // it is not stored: its name lives in a separate namespace and is not referenced with
            // '&'.
            if (parameter) in.skip(1), in.skip_space();
            const std::string name(in.name());
            in.skip_space();
            // Only literal values: an external identifier (SYSTEM/PUBLIC) is never fetched.
            if (const auto value = in.quoted(); value && !parameter && !name.empty())
                entities.emplace(name, std::string(*value));  // the first declaration binds
            in.skip_declaration();
        } else if (in.starts_with("<")) {
            // Element, attribute-list and notation declarations define no entities. Quoted
            // defaults in them may hold ']' or '>', which must not end the subset early.
            in.skip_declaration();
        } else {
            in.skip(1);  // parameter entity references and stray text
        }
    }
    // The subset was never closed, so there is no known start of content and the caller expands
    // nothing, whatever was declared.
    return std::string_view::npos;
}

class Expander {
public:
    Expander(const Entities& entities, std::size_t limit) : entities_(entities), limit_(limit) {}

    // Appends `text` to `out` with its references replaced, recursing into each value. `copied`
    // marks the start of the text not yet written, so plain runs go out in one piece. With x
    // declared as "1", "a&x;b" writes "a" at the reference, then "1" from the recursion, then "b"
    // at the end. After false, `out` is incomplete and `active_` is not unwound, so the expander
    // must not be used again.
    bool expand(std::string_view text, std::string& out, int depth)
    {
        Reader in(text);
        std::size_t copied = 0;
        while (!in.at_end()) {
            const std::size_t at = in.position();
            // References are not recognised in comments and CDATA sections, so these stay in the
            // pending run and are copied as they are.
            if (in.starts_with("<!--") || in.starts_with("<![CDATA[")) {
                in.skip_past(in.starts_with("<!--") ? "-->" : "]]>");
                continue;
            }
            if (!in.starts_with("&")) {
                in.skip(1);
                continue;
            }
            in.skip(1);
            const std::string_view name = in.name();
            const auto entity = entities_.find(name);
            // Undeclared names stay in the text for the XML parser, which knows predefined ones
            // such as &amp;. Character references such as &#38; also end here: '#' is no name
            // character, so the name is empty, and empty names are never stored.
            if (entity == entities_.end() || !in.starts_with(";")) continue;
            in.skip(1);
            if (!append(out, text.substr(copied, at - copied))) return false;
            copied = in.position();
            // A name already being expanded is a cycle, direct or through other entities. The same
            // entity used twice in a row is not, because its name is popped after each use.
            if (depth >= max_nesting || std::find(active_.begin(), active_.end(), name) != active_.end())
                return fail("the entity \"" + std::string(name) + "\" refers to itself");
            active_.push_back(name);
            if (!expand(entity->second, out, depth + 1)) return false;
            active_.pop_back();
        }
        return append(out, text.substr(copied));
    }

    std::string error;

private:
    bool append(std::string& out, std::string_view text)
    {
        // Checked before appending and against the whole output, the copied prologue included, so
        // entities that multiply one another stop at the limit instead of filling memory.
        if (out.size() + text.size() > limit_) return fail("entity expansion makes the document too large");
        out.append(text);
        return true;
    }
    bool fail(std::string message)
    {
        if (error.empty()) error = std::move(message);
        return false;
    }

    const Entities& entities_;
    std::size_t limit_;
    // The entities now being expanded, outermost first. The views point into the document or into
    // stored values, both of which outlive the expansion.
    std::vector<std::string_view> active_;
};

}  // namespace

// An empty result has two meanings, told apart by `error`: untouched when there is nothing to
// expand and the document can be used as it is, filled when expansion failed. The caller should
// therefore pass it in empty.
std::optional<std::string> expand_internal_entities(std::string_view document, std::string& error)
{
    Entities entities;
    const std::size_t content = read_doctype(document, entities);
    if (content == std::string_view::npos || entities.empty()) return std::nullopt;
    // Everything up to the content is copied verbatim, so references inside the declarations
    // themselves are not expanded here.
    std::string out(document.substr(0, content));
    Expander expander(entities, document.size() + max_growth);
    if (!expander.expand(document.substr(content), out, 0)) {
        error = expander.error;
        return std::nullopt;
    }
    return out;
}

}  // namespace platform::svg::detail
