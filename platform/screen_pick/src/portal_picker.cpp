// Wayland: the desktop portal's Screenshot.PickColor over the session bus. sd-bus rather than GDBus: a small C
// API with no main loop of its own, whose descriptor and deadline fit the picker's fd()/timeout()/poll()
// as they are, with no GLib context to iterate beside SDL's loop. libsystemd is loaded on the first pick, so a
// program that never picks never maps it.
//
// The portal answers the call with a request object at once and the pick later, as that object's Response
// signal; the path is known before the call (our unique name and handle_token), so the match is in place
// before the portal can send it.
#include "pickers.h"

#if TINTWELL_SCREEN_PICK_PORTAL

#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <dynlib/library.h>

namespace platform::screen_pick {
namespace {

// Function pointers into libsystemd, each typed by decltype from its header declaration. A
// function added here must also be bound in loaded(), or its pointer stays null and the first call
// through it crashes.
struct SdBus {
#define TW_FUNCTION(name) decltype(&::name) name = nullptr;
    TW_FUNCTION(sd_bus_new)
    TW_FUNCTION(sd_bus_set_address)
    TW_FUNCTION(sd_bus_set_bus_client)
    TW_FUNCTION(sd_bus_set_method_call_timeout)
    TW_FUNCTION(sd_bus_start)
    TW_FUNCTION(sd_bus_get_unique_name)
    TW_FUNCTION(sd_bus_get_fd)
    TW_FUNCTION(sd_bus_get_timeout)
    TW_FUNCTION(sd_bus_process)
    TW_FUNCTION(sd_bus_flush)
    TW_FUNCTION(sd_bus_flush_close_unref)
    TW_FUNCTION(sd_bus_match_signal_async)
    TW_FUNCTION(sd_bus_call_async)
    TW_FUNCTION(sd_bus_send)
    TW_FUNCTION(sd_bus_slot_unref)
    TW_FUNCTION(sd_bus_message_new_method_call)
    TW_FUNCTION(sd_bus_message_set_expect_reply)
    TW_FUNCTION(sd_bus_message_append)
    TW_FUNCTION(sd_bus_message_unref)
    TW_FUNCTION(sd_bus_message_is_method_error)
    TW_FUNCTION(sd_bus_message_get_sender)
    TW_FUNCTION(sd_bus_message_read)
    TW_FUNCTION(sd_bus_message_skip)
    TW_FUNCTION(sd_bus_message_enter_container)
    TW_FUNCTION(sd_bus_message_exit_container)
#undef TW_FUNCTION
};

// Loads and binds the table on the first call and keeps the outcome, success or failure, for the
// life of the process. Pickers hold a reference into this static table, so it has to outlive them.
const Result<SdBus>& loaded()
{
    static const Result<SdBus> table =
        dynlib::load<SdBus>({"libsystemd.so.0", "", ""}, [](const dynlib::Library& library, SdBus& out) {
#define TW_BIND(symbol) library.bind(out.symbol, #symbol)
            return dynlib::first_error({TW_BIND(sd_bus_new),
                                        TW_BIND(sd_bus_set_address),
                                        TW_BIND(sd_bus_set_bus_client),
                                        TW_BIND(sd_bus_set_method_call_timeout),
                                        TW_BIND(sd_bus_start),
                                        TW_BIND(sd_bus_get_unique_name),
                                        TW_BIND(sd_bus_get_fd),
                                        TW_BIND(sd_bus_get_timeout),
                                        TW_BIND(sd_bus_process),
                                        TW_BIND(sd_bus_flush),
                                        TW_BIND(sd_bus_flush_close_unref),
                                        TW_BIND(sd_bus_match_signal_async),
                                        TW_BIND(sd_bus_call_async),
                                        TW_BIND(sd_bus_send),
                                        TW_BIND(sd_bus_slot_unref),
                                        TW_BIND(sd_bus_message_new_method_call),
                                        TW_BIND(sd_bus_message_set_expect_reply),
                                        TW_BIND(sd_bus_message_append),
                                        TW_BIND(sd_bus_message_unref),
                                        TW_BIND(sd_bus_message_is_method_error),
                                        TW_BIND(sd_bus_message_get_sender),
                                        TW_BIND(sd_bus_message_read),
                                        TW_BIND(sd_bus_message_skip),
                                        TW_BIND(sd_bus_message_enter_container),
                                        TW_BIND(sd_bus_message_exit_container)});
#undef TW_BIND
        });
    return table;
}

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

std::uint64_t microseconds(std::chrono::milliseconds duration) { return std::uint64_t(duration.count()) * 1000; }

// Microseconds on CLOCK_MONOTONIC, the clock of sd_bus_get_timeout's absolute deadlines, so both
// kinds compare directly and a change of wall time moves neither.
std::uint64_t monotonic_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000000 + std::uint64_t(now.tv_nsec) / 1000;
}

// The address sd_bus_open_user would take, without its fallbacks to the system's own bus.
std::string session_bus_address()
{
    // A variable that is set but empty counts as unset. With only XDG_RUNTIME_DIR=/run/user/1000
    // the result is unix:path=/run/user/1000/bus; with neither variable it is empty, which
    // connect() reports as no session bus.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string("unix:path=") + runtime + "/bus";
    return {};
}

// One connection serves successive picks, while active_ spans a single pick from start() to
// stop(). The sd-bus callbacks run inside poll()'s sd_bus_process and only record the outcome in
// ending_; poll() then delivers it and tears the pick down. While active_ is true, bus_ is never
// null. Nothing here is locked.
class PortalPicker final : public ScreenPicker {
public:
    PortalPicker(const SdBus& api, const Options& options) : api_(api), options_(options) {}

    ~PortalPicker() override
    {
        stop();
        if (bus_) api_.sd_bus_flush_close_unref(bus_);
    }

    Method method() const override { return Method::portal; }
    bool live_preview() const override { return false; }
    // Gives -1 before the first start() and after a lost connection, so the descriptor must be
    // asked for again after each start().
    int fd() const override { return bus_ ? api_.sd_bus_get_fd(bus_) : -1; }

    std::optional<std::chrono::milliseconds> timeout() const override
    {
        if (!active_) return std::nullopt;
        // The earlier of the pick's deadline and sd-bus's own next one, such as the call timeout.
        // With 1500 µs left this gives 2 ms; once the deadline has passed it gives 0.
        std::uint64_t deadline = pick_deadline_;
        std::uint64_t bus_deadline = 0;
        if (api_.sd_bus_get_timeout(bus_, &bus_deadline) > 0) deadline = std::min(deadline, bus_deadline);
        const std::uint64_t now = monotonic_now();
        // Rounded up: waking a moment early would find nothing due and sleep again for 0 ms.
        return std::chrono::milliseconds(deadline > now ? (deadline - now + 999) / 1000 : 0);
    }

    Result<void> start() override
    {
        // Ends a pick still running, so its slots are released before the members holding them are
        // overwritten.
        stop();
        if (Result<void> connected = connect(); !connected.ok()) return connected;

        // The request's path: the sender's unique name without ':' and with '_' for '.', then the token.
        const char* unique = nullptr;
        // sd_bus_start returns before the bus has said hello; asking for the unique name waits for
        // that, so a bus that does not answer shows up here.
        if (api_.sd_bus_get_unique_name(bus_, &unique) < 0 || !unique) return fail_connection();
        // For example ":1.42" becomes "1_42", since an object path allows neither ':' nor '.'.
        std::string sender = unique[0] == ':' ? unique + 1 : unique;
        std::replace(sender.begin(), sender.end(), '.', '_');
        // The process id and a counter that is never reset give each pick its own path, so a late
        // Response to an earlier pick does not match this one.
        const std::string token = "tintwell_" + std::to_string(getpid()) + "_" + std::to_string(++requests_);
        request_path_ = std::string(kPortalPath) + "/request/" + sender + "/" + token;

        // The match names no sender, because the portal's unique name is not known until its
        // reply; on_response checks the sender itself.
        if (api_.sd_bus_match_signal_async(bus_, &response_slot_, nullptr, request_path_.c_str(), kRequest, "Response",
                                           &PortalPicker::on_response, nullptr, this) < 0)
            return fail_connection();
        sd_bus_message* call = nullptr;
        // Each step runs only if the one before succeeded, and the message is released once below
        // in either case. The arguments are the parent window and a dictionary with one entry,
        // handle_token.
        int result = api_.sd_bus_message_new_method_call(bus_, &call, kPortal, kPortalPath,
                                                         "org.freedesktop.portal.Screenshot", "PickColor");
        if (result >= 0)
            result = api_.sd_bus_message_append(call, "sa{sv}", options_.parent_window.c_str(), 1, "handle_token", "s",
                                                token.c_str());
        if (result >= 0)
            result = api_.sd_bus_call_async(bus_, &call_slot_, call, &PortalPicker::on_reply, this,
                                            microseconds(options_.call_timeout));
        if (call) api_.sd_bus_message_unref(call);
        // A call of a few hundred bytes: written out now, so only reading is left for the caller's wait.
        if (result < 0 || api_.sd_bus_flush(bus_) < 0) {
            // Both slots go before the connection does, as fail_connection() does not touch them.
            release_slots();
            return fail_connection();
        }
        // Set only once everything has been sent, so after a failed start() both stop() and poll()
        // do nothing.
        active_ = true;
        // Forgets the portal of the previous pick: until on_reply stores a new name, on_response
        // ignores every signal.
        portal_ = {};
        pick_deadline_ = monotonic_now() + microseconds(options_.pick_timeout);
        return {};
    }

    std::vector<Event> poll() override
    {
        if (!active_) return {};
        int result = 0;
        // Handles one piece of queued work per turn without blocking. It ends when nothing is left
        // (0), on an error (negative), or as soon as a callback has set ending_.
        while (!ending_ && (result = api_.sd_bus_process(bus_, nullptr)) > 0) {}
        const bool bus_lost = !ending_ && result < 0;
        if (bus_lost) ending_ = Failed{Error{"Screen picking failed: the session bus went away"}};
        // Checked after the queue, so an answer that has already arrived wins over a deadline that
        // passed meanwhile.
        if (!ending_ && monotonic_now() >= pick_deadline_) ending_ = Failed{Error{"Screen picking timed out"}};
        if (!ending_) return {};
        // Taken out before stop(), which clears ending_.
        std::vector<Event> events{std::move(*ending_)};
        stop();
        // Closed only after stop(), which still uses bus_ to send and to release the slots.
        if (bus_lost) {
            // The next start() connects anew.
            api_.sd_bus_flush_close_unref(bus_);
            bus_ = nullptr;
        }
        return events;
    }

    void stop() override
    {
        // Makes repeated calls harmless and keeps the code below from running with a null bus_, as
        // in the destructor of a picker that never started.
        if (!active_) return;
        active_ = false;
        ending_.reset();
        // The portal's dialog goes away with its request; no answer is waited for.
        if (!response_seen_) {
            sd_bus_message* close = nullptr;
            if (api_.sd_bus_message_new_method_call(bus_, &close, kPortal, request_path_.c_str(), kRequest, "Close") >=
                0) {
                // Nobody would read a reply, so the message tells the portal not to send one.
                api_.sd_bus_message_set_expect_reply(close, 0);
                api_.sd_bus_send(bus_, close, nullptr);
                api_.sd_bus_message_unref(close);
                // Written out now, because the caller may not poll this connection again after
                // stop().
                api_.sd_bus_flush(bus_);
            }
        }
        response_seen_ = false;
        release_slots();
    }

private:
    // Connects on the first pick and returns at once while a connection is held. bus_ is set only
    // after every step has succeeded, so a half-built bus is released here and never seen
    // elsewhere.
    Result<void> connect()
    {
        if (bus_) return {};
        const std::string address = session_bus_address();
        if (address.empty()) return Error{std::string(kNotAvailable) + ": no session bus"};
        sd_bus* bus = nullptr;
        if (api_.sd_bus_new(&bus) < 0) return Error{kNotAvailable};
        // Bounds the connection's own hello as well as the portal's answer.
        api_.sd_bus_set_method_call_timeout(bus, microseconds(options_.call_timeout));
        if (api_.sd_bus_set_address(bus, address.c_str()) < 0 || api_.sd_bus_set_bus_client(bus, 1) < 0 ||
            api_.sd_bus_start(bus) < 0) {
            api_.sd_bus_flush_close_unref(bus);
            return Error{std::string(kNotAvailable) + ": no session bus"};
        }
        bus_ = bus;
        return {};
    }

    // Drops the connection as well as making the error, so the next start() begins with a fresh
    // one. Slots still held must be released first.
    Error fail_connection()
    {
        api_.sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
        return Error{std::string(kNotAvailable) + ": no session bus"};
    }

    void release_slots()
    {
        // Goes through the members' addresses so that each is nulled: sd_bus_slot_unref returns
        // null. Releasing a slot also cancels its callback, which would otherwise run for a
        // finished pick.
        for (sd_bus_slot** slot : {&call_slot_, &response_slot_, &moved_response_slot_})
            if (*slot) *slot = api_.sd_bus_slot_unref(*slot);
    }

    // Receives the portal's immediate answer, which carries the request's path but no colour. It
    // only records a failure and leaves the cleanup to poll(), as it runs inside sd_bus_process.
    static int on_reply(sd_bus_message* reply, void* user, sd_bus_error*)
    {
        auto* self = static_cast<PortalPicker*>(user);
        const SdBus& api = self->api_;
        if (api.sd_bus_message_is_method_error(reply, nullptr)) {
            // No portal on the bus, one without Screenshot, or no answer within the call timeout.
            self->ending_ = Failed{Error{std::string(kNotAvailable) + ": no desktop portal"}};
            return 0;
        }
        // The call went to the well-known name, but messages carry the sender's unique name, which
        // is what on_response must compare with.
        if (const char* sender = api.sd_bus_message_get_sender(reply)) self->portal_ = sender;
        const char* handle = nullptr;
        if (api.sd_bus_message_read(reply, "o", &handle) < 0 || !handle) {
            self->ending_ = Failed{Error{"Screen picking failed"}};
            return 0;
        }
        // Portals older than handle_token choose their own path.
        if (self->request_path_ != handle) {
            // Stored so that stop() closes the request that really exists. The copy is needed
            // because handle points into the reply message.
            self->request_path_ = handle;
            api.sd_bus_match_signal_async(self->bus_, &self->moved_response_slot_, nullptr, handle, kRequest,
                                          "Response", &PortalPicker::on_response, nullptr, self);
        }
        return 0;
    }

    static int on_response(sd_bus_message* signal, void* user, sd_bus_error*)
    {
        auto* self = static_cast<PortalPicker*>(user);
        const SdBus& api = self->api_;
        // Only the portal that took the call may answer it; any client may send a signal with this path.
        const char* sender = api.sd_bus_message_get_sender(signal);
        if (self->portal_.empty() || !sender || self->portal_ != sender) return 0;
        // The request is over once it has answered, so stop() need not send Close.
        self->response_seen_ = true;

        // Starts as neither success (0) nor cancel (1), so a signal that cannot be read ends as a
        // failure.
        std::uint32_t response = 2;
        std::optional<Color> color;
        if (api.sd_bus_message_read(signal, "u", &response) >= 0 &&
            api.sd_bus_message_enter_container(signal, 'a', "{sv}") > 0) {
            // Walks the results dictionary one entry at a time. An entry must be read to its end
            // before it can be left, so a value under another key, or a colour that is not three
            // doubles, is skipped. Channels are clamped: 1.2 becomes 1.0.
            while (api.sd_bus_message_enter_container(signal, 'e', "sv") > 0) {
                const char* key = nullptr;
                double r, g, b;
                if (api.sd_bus_message_read(signal, "s", &key) < 0) break;
                if (key && std::strcmp(key, "color") == 0 &&
                    api.sd_bus_message_read(signal, "v", "(ddd)", &r, &g, &b) >= 0)
                    color = Color{float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
                                  float(std::clamp(b, 0.0, 1.0)), 1.0f};
                else
                    api.sd_bus_message_skip(signal, "v");
                api.sd_bus_message_exit_container(signal);
            }
            api.sd_bus_message_exit_container(signal);
        }
        // Success without a readable colour falls through to the failure below.
        if (response == 0 && color)
            self->ending_ = Picked{*color};
        else if (response == 1)
            self->ending_ = Cancelled{};
        else
            self->ending_ = Failed{Error{"Screen picking failed"}};
        return 0;
    }

    const SdBus& api_;
    Options options_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* call_slot_ = nullptr;
    sd_bus_slot* response_slot_ = nullptr;
    sd_bus_slot* moved_response_slot_ = nullptr;
    // Predicted in start() and replaced in on_reply if the portal chose another path; stop() sends
    // Close to it.
    std::string request_path_;
    std::string portal_;  // the unique name that answered the call
    unsigned requests_ = 0;
    bool active_ = false;
    bool response_seen_ = false;
    // In microseconds on monotonic_now()'s clock.
    std::uint64_t pick_deadline_ = 0;
    // Set once the pick has an outcome; poll() delivers it and stop() clears it.
    std::optional<Event> ending_;
};

}  // namespace

Result<std::unique_ptr<ScreenPicker>> open_portal(const Options& options)
{
    const Result<SdBus>& api = loaded();
    // A missing library or symbol is reported as picking being unavailable, without the loader's
    // own error.
    if (!api) return Error{kNotAvailable};
    return std::unique_ptr<ScreenPicker>(std::make_unique<PortalPicker>(*api, options));
}

}  // namespace platform::screen_pick

#else

namespace platform::screen_pick {

// Keeps the same signature, so ScreenPicker::open links without a condition of its own.
Result<std::unique_ptr<ScreenPicker>> open_portal(const Options&) { return Error{kNotAvailable}; }

}  // namespace platform::screen_pick

#endif
