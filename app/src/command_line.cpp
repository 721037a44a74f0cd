/*
 * Runs the program as a command-line tool when it is given arguments. run_command_line turns them
 * into one Request, hands it to convert or list_forms or prints the usage, and returns the exit
 * status; without arguments it returns nothing and the caller opens the window. Results go to out
 * and complaints to err, so piped output holds only what was asked for.
 */
#include "app/command_line.h"

#include "app/color_modes.h"
#include "app/formats.h"
#include "app/settings.h"
#include "app/templates.h"

#include <cstdint>
#include <string>

namespace app {
namespace {

constexpr std::string_view usage = R"(Usage: tintwell [--convert COLOR [--to FORM] | --list-forms | --help]

With no arguments, tintwell opens its window.
  --convert COLOR  write COLOR (CSS colour text, or bare hex such as ff8800) in every form shown, one
                   "name: text" a line
  --to FORM        only in FORM, a form or one of your templates (settings.json), its text alone
  --list-forms     list the names of the forms, then your templates'
  -h, --help       this text
Exit status: 0 done, 1 nothing to print, 2 bad input.
)";

enum class Command : std::uint8_t { None, Convert, ListForms, Help };

// The views point into the caller's arguments, which must outlive the request.
struct Request {
    Command command = Command::None;
    std::string_view color;
    std::optional<std::string_view> form;
};

// The result of fwrite is not looked at here: a failure stays set on the stream, and
// run_command_line checks out once at the end.
void write(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

void say(std::FILE* err, std::string_view message)
{
    write(err, "tintwell: ");
    write(err, message);
    write(err, "\n");
}

// The request, or what is wrong with the arguments.
platform::Result<Request> parse_arguments(std::span<const std::string_view> arguments)
{
    Request request;
    // Records the command and tells whether it was free to be set. Repeating the same command
    // passes, so --convert also checks for a colour already taken.
    const auto set_command = [&](Command command) {
        const bool free = request.command == Command::None || request.command == command;
        request.command = command;
        return free;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Help wins over valid options before it and leaves the rest unread. After a bare
        // --convert or --to it is taken as that option's value instead and never gets here.
        if (argument == "-h" || argument == "--help") return Request{Command::Help, {}, {}};
        // An option's value follows it, or follows "=" in the same argument: --to=hex.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        // With no "=" equals is npos, and substr gives the whole argument. For --to=hex it is 4,
        // giving the option --to and the value hex.
        const std::string_view option = argument.substr(0, equals);
        const auto value = [&]() -> std::optional<std::string_view> {
            if (equals != std::string_view::npos) return argument.substr(equals + 1);
            // Moves the loop's own index on, so that the value is not read again as an option.
            if (i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };
        if (option == "--convert") {
            if (!set_command(Command::Convert) || !request.color.empty())
                return platform::Error{"--convert is given with another command or twice"};
            const auto color = value();
            if (!color || color->empty()) return platform::Error{"--convert needs a colour"};
            request.color = *color;
        } else if (option == "--to") {
            if (request.form) return platform::Error{"--to is given twice"};
            request.form = value();
            if (!request.form || request.form->empty()) return platform::Error{"--to needs a form's name"};
        } else if (argument == "--list-forms") {
            // The whole argument is compared, not the part before "=", so --list-forms=x is
            // refused as unknown.
            if (!set_command(Command::ListForms)) return platform::Error{"--list-forms is given with another command"};
        } else {
            return platform::Error{"unknown argument \"" + std::string(argument) + "\""};
        }
    }
    // Checked after the loop because --to may come before --convert.
    if (request.form && request.command != Command::Convert) return platform::Error{"--to goes with --convert"};
    return request;
}

// The user's templates and shown forms; a bad file is named and the defaults used.
Settings load_settings(std::FILE* err)
{
    const auto path = settings_path();
    if (!path) return {};
    LoadedSettings loaded = read_settings(*path, BadSettingsFile::Leave);
    // A message does not end the run: the settings that came with it are still used.
    if (!loaded.message.empty()) say(err, loaded.message);
    return std::move(loaded.settings);
}

ExitStatus convert(const Request& request, std::FILE* out, std::FILE* err)
{
    // The colour is parsed before the settings are read, so a bad one is reported without touching
    // the settings file.
    const auto parsed = parse_css_color(request.color);
    if (!parsed) {
        say(err, parsed.error().message);
        return ExitStatus::BadInput;
    }
    const FormColor color = form_color(*parsed);
    const Settings settings = load_settings(err);
    if (request.form) {
        const auto form = find_named_form(*request.form, settings.templates);
        if (!form) {
            // The hint is only for a name that was not found; a list of names would not help with
            // a template that does not parse.
            const bool unknown = form.error().failure == FormLookupFailure::Unknown;
            say(err, form.error().message + (unknown ? " (tintwell --list-forms lists them)" : ""));
            return ExitStatus::BadInput;
        }
        write(out, form->text(color) + "\n");
        return ExitStatus::Done;
    }
    bool written = false;
    for (const std::string& name : shown_form_names(settings)) {
        const auto form = find_named_form(name, settings.templates);
        if (!form) {
            say(err, form.error().message);
            // One bad template does not stop the others. The status is still Done if any form was
            // written, and NothingToPrint if none was.
            continue;
        }
        write(out, name + ": " + form->text(color) + "\n");
        written = true;
    }
    return written ? ExitStatus::Done : ExitStatus::NothingToPrint;
}

ExitStatus list_forms(std::FILE* out, std::FILE* err)
{
    // form_names returns strings of its own, so the temporary settings may be gone while the loop
    // runs.
    for (const std::string& name : form_names(load_settings(err).templates)) write(out, name + "\n");
    return ExitStatus::Done;
}

}  // namespace

std::optional<ExitStatus> run_command_line(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err)
{
    if (arguments.empty()) return std::nullopt;
    const auto request = parse_arguments(arguments);
    if (!request) {
        say(err, request.error().message);
        // After a mistake the usage goes to err; only --help writes it to out.
        write(err, usage);
        return ExitStatus::BadInput;
    }
    ExitStatus status = ExitStatus::Done;
    switch (request->command) {
    case Command::Help:
        write(out, usage);
        break;
    case Command::Convert:
        status = convert(*request, out, err);
        break;
    case Command::ListForms:
        status = list_forms(out, err);
        break;
    case Command::None:  // --to alone is refused above
        break;
    }
    // A full disk or a closed pipe: what was asked for is not there.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        say(err, "the output could not be written");
        return ExitStatus::NothingToPrint;
    }
    return status;
}

}  // namespace app
