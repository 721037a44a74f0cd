#pragma once
// The outcome of a fallible platform call: a value, or an error that says why there is none.
// Operations that only fail return Result<void>: ok, or the error.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// A displayable reason; its text is what callers show or log.
struct Error {
    std::string message;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::decay_t<T>, std::decay_t<E>>, "a value and an error of one type are ambiguous");
    static_assert(!std::is_reference_v<T>, "a result holds its value");

public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Reading the value of a failed result (or the error of a successful one) is a programming error;
    // std::get then throws std::bad_variant_access.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const { return std::get<1>(state_); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> state_;
};

// A fail-only operation's outcome: `return {};` when it worked, `return Error{...};` when it did not.
// Callers ask `ok()` (`if (!replace_file(path, text).ok())`); there is no conversion to bool, so that no
// test of it can read backwards.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    // Reading the error of a successful result is a programming error (std::bad_optional_access).
    const E& error() const { return error_.value(); }

private:
    std::optional<E> error_;
};

}  // namespace platform
