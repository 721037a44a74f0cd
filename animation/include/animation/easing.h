#pragma once
// Easing curves: progress x (normally 0 to 1) to an eased value.

#include <cstdint>
#include <functional>
#include <memory>

namespace animation {

// A tagged union: one of 31 named curves, or `Custom` carrying a function. Named curves convert implicitly,
// so `Easing easing = Easing::EaseOut;` and `value(Easing::Linear, x)` both read as intended.
class Easing {
public:
    enum Kind : std::uint8_t {
        Linear,
        EaseIn,
        EaseOut,
        EaseInOut,
        EaseInQuad,
        EaseOutQuad,
        EaseInOutQuad,
        EaseInCubic,
        EaseOutCubic,
        EaseInOutCubic,
        EaseInQuart,
        EaseOutQuart,
        EaseInOutQuart,
        EaseInQuint,
        EaseOutQuint,
        EaseInOutQuint,
        EaseInExpo,
        EaseOutExpo,
        EaseInOutExpo,
        EaseInCirc,
        EaseOutCirc,
        EaseInOutCirc,
        EaseInBack,
        EaseOutBack,
        EaseInOutBack,
        EaseInElastic,
        EaseOutElastic,
        EaseInOutElastic,
        EaseInBounce,
        EaseOutBounce,
        EaseInOutBounce,
        Custom,
    };
    static constexpr int named_curve_count = Custom;

    using Function = std::function<float(float)>;

    Easing(Kind kind = Linear) : kind_(kind) {}

    // The function is shared, not copied, by every copy of the easing (animation records copy it freely).
    static Easing custom(Function function)
    {
        Easing easing(Custom);
        easing.function_ = std::make_shared<const Function>(std::move(function));
        return easing;
    }

    Kind kind() const { return kind_; }
    // The carried function of a `Custom` easing; null for named curves.
    const Function* function() const { return function_.get(); }

    // Custom easings are equal only when they share the same function object.
    friend bool operator==(const Easing& a, const Easing& b)
    {
        return a.kind_ == b.kind_ && a.function_ == b.function_;
    }

private:
    Kind kind_;
    std::shared_ptr<const Function> function_;
};

// Evaluates the curve at x. A `Custom` easing without a function (made from the bare `Custom` tag) is linear.
float value(const Easing& easing, float x);

// Names as written in code ("EaseInOutBack"); "Custom" for custom easings. For test and benchmark labels.
const char* name(Easing::Kind kind);

}  // namespace animation
