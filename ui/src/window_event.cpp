/*
 * Converts a shell key to a Key: named and character keys keep their value, unidentified and dead
 * ones give nullopt.
 */
#include "ui/window_event.h"

namespace ui {

namespace shell = platform::shell;

std::optional<Key> Key::from(const shell::LogicalKey& key)
{
    switch (key.kind) {
    case shell::LogicalKey::Kind::Named:
        return Key{Key::Kind::Named, key.value};
    case shell::LogicalKey::Kind::Character:
        return Key{Key::Kind::Character, key.value};
    case shell::LogicalKey::Kind::Unidentified:
    case shell::LogicalKey::Kind::Dead:
        return std::nullopt;
    }
    // Reached only by a kind outside the enumerators above.
    return std::nullopt;
}

}  // namespace ui
