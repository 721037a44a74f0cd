#pragma once
// A clock the test moves by hand: a time is just milliseconds since some origin.

namespace animation_test {

struct ManualTime {
    float ms = 0.0f;
    friend float elapsed_since(ManualTime now, ManualTime earlier) { return now.ms - earlier.ms; }
};

inline ManualTime at(float ms) { return {ms}; }

}  // namespace animation_test
