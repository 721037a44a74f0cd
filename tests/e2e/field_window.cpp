// One text field in a real window, for driving from outside: every edit is printed as "edit <text>", the
// end of editing as "end", so a test can follow what the field did.

#include <iostream>
#include <optional>
#include <string>

#include <ui/app.h>
#include <ui/text_field.h>

namespace {

struct State {
    ui::TextState field;
};
using K = ui::Builders<State>;

K::Node view()
{
    return K::dynamic([](State&, K::AppState&) {
        ui::TextField<State> field(
            ui::id(), {[](State& s) { return s.field; }, [](State& s, ui::TextState t) { s.field = std::move(t); }});
        field.text_fill({1, 1, 1, 1})
            .cursor_fill({1, 0.3f, 0.3f, 1})
            .selection_fill({0.2f, 0.4f, 1, 0.6f})
            .background_fill({0.15f, 0.15f, 0.15f, 1})
            .padding(8)
            .wrap(true)
            .on_edit([](State&, K::AppState&, std::optional<std::string> text) {
                std::cout << (text ? "edit " + *text : "end") << std::endl;
            });
        return std::move(field).finish().pad(10);
    });
}

}  // namespace

int main()
{
    ui::AppBuilder<State>(State{}, view, nullptr, nullptr).title("field-window").inner_size(240, 60).start();
    return 0;
}
