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
    return std::nullopt;
}

namespace {

struct Convert {
    std::optional<WindowEventValue> operator()(const shell::Moved& e) const
    {
        return window_event::WindowMoved{double(e.x), double(e.y)};
    }
    std::optional<WindowEventValue> operator()(const shell::CloseRequested&) const
    {
        return window_event::CloseRequested{};
    }
    std::optional<WindowEventValue> operator()(const shell::Resized& e) const
    {
        return window_event::Resized{double(e.size.width), double(e.size.height)};
    }
    std::optional<WindowEventValue> operator()(const shell::ScaleFactorChanged& e) const
    {
        return window_event::ScaleFactorChanged{e.scale_factor};
    }
    std::optional<WindowEventValue> operator()(const shell::RedrawRequested&) const
    {
        return window_event::RedrawRequested{};
    }
    std::optional<WindowEventValue> operator()(const shell::KeyboardInput& e) const
    {
        if (e.state == shell::ElementState::Pressed) return window_event::KeyPressed{e.logical_key};
        return window_event::KeyReleased{e.logical_key};
    }
    std::optional<WindowEventValue> operator()(const shell::ModifiersChanged& e) const
    {
        return window_event::ModifiersChanged{e.modifiers};
    }
    std::optional<WindowEventValue> operator()(const shell::CursorMoved& e) const
    {
        return window_event::MouseMoved{e.position.x, e.position.y};
    }
    std::optional<WindowEventValue> operator()(const shell::MouseInput& e) const
    {
        if (e.state == shell::ElementState::Pressed) return window_event::MousePressed{e.button};
        return window_event::MouseReleased{e.button};
    }
    std::optional<WindowEventValue> operator()(const shell::MouseWheel& e) const
    {
        return window_event::Scrolled{e.delta, e.phase};
    }
    std::optional<WindowEventValue> operator()(const shell::CursorEntered&) const
    {
        return window_event::MouseEntered{};
    }
    std::optional<WindowEventValue> operator()(const shell::CursorLeft&) const { return window_event::MouseLeft{}; }
    std::optional<WindowEventValue> operator()(const shell::Focused& e) const
    {
        if (e.focused) return window_event::FocusGained{};
        return window_event::FocusLost{};
    }
};

}  // namespace

std::optional<WindowEvent> WindowEvent::from_shell_event(const shell::Event& event)
{
    auto value = std::visit(Convert{}, event);
    if (!value) return std::nullopt;
    return WindowEvent{std::move(*value)};
}

}  // namespace ui
