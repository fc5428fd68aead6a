#pragma once
// A ratio measured from repeated samples, taken in order: their median, and
// their spread, which tells a busy machine from a steady one. The samples are
// cut into a few stretches of the run, and the spread is how far the
// stretches' medians lie apart (max - min over the median): on a steady
// machine each stretch gives the figure the whole run gives. A baseline timed
// in turn does the same work every time, so the stretches of its own times
// are compared too, and the spread is the larger.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ostrelin::bench {

// Beyond this spread a missed goal is not taken as missed.
inline constexpr double kSpreadBound = 0.10;
inline constexpr std::size_t kStretches = 5;

struct Ratio {
    double median = 0;
    double spread = 0;
};

namespace detail {

inline double median_of(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::ranges::nth_element(values, middle);
    if (values.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

}  // namespace detail

// Of at least one sample, in the order taken.
inline Ratio ratio_of(const std::vector<double>& samples) {
    const double median = detail::median_of(samples);
    const std::size_t stretches = std::min(kStretches, samples.size());
    std::vector<double> medians;
    for (std::size_t i = 0; i < stretches; ++i) {
        const auto begin =
            samples.begin() + static_cast<std::ptrdiff_t>(i * samples.size() / stretches);
        const auto end =
            samples.begin() + static_cast<std::ptrdiff_t>((i + 1) * samples.size() / stretches);
        medians.push_back(detail::median_of({begin, end}));
    }
    const auto [low, high] = std::ranges::minmax(medians);
    return {median, median > 0 ? (high - low) / median : 0};
}

// The ratios' median, with the larger of their spread and the baseline times'.
inline Ratio ratio_of(const std::vector<double>& ratios,
                      const std::vector<double>& baseline_times) {
    Ratio ratio = ratio_of(ratios);
    ratio.spread = std::max(ratio.spread, ratio_of(baseline_times).spread);
    return ratio;
}

// Two sides timed in turn, A B B A A B ..., so that drift on a busy machine
// lands on both sides of every ratio: `rounds` ratios measured / baseline,
// each side returning the time of one block of its work.
template <class Baseline, class Measured>
Ratio interleaved_ratio(int rounds, Baseline&& baseline, Measured&& measured) {
    std::vector<double> ratios;
    std::vector<double> baseline_times;
    for (int round = 0; round < rounds; ++round) {
        double a = 0;
        double b = 0;
        if (round % 2 == 0) {
            a = baseline();
            b = measured();
        } else {
            b = measured();
            a = baseline();
        }
        ratios.push_back(b / a);
        baseline_times.push_back(a);
    }
    return ratio_of(ratios, baseline_times);
}

}  // namespace ostrelin::bench
