"""The goal line every bench prints, one per goal, which bench/run_all.py reads.
A ratio measured from repeated samples gives their spread too: the samples,
in the order taken, are cut into a few stretches of the run, and the spread is
how far the stretches' medians lie apart (max - min over the median), or as
far as the baseline's own times lie apart, when they do the same work each
time and spread more. A ratio over its limit whose samples spread more than
SPREAD_BOUND was measured on a machine too busy to decide, and its line ends
"NOISY (...)" instead of MISSED."""

import statistics

SPREAD_BOUND = 0.10
STRETCHES = 5


def spread_of(samples):
    median = statistics.median(samples)
    stretches = min(STRETCHES, len(samples))
    medians = [
        statistics.median(samples[i * len(samples) // stretches : (i + 1) * len(samples) // stretches])
        for i in range(stretches)
    ]
    return (max(medians) - min(medians)) / median if median > 0 else 0.0


def ratio_of(ratios, baseline_times=()):
    """(median, spread) of at least one ratio, in the order taken; the spread
    is the larger of the ratios' and that of the baseline's times."""
    spread = spread_of(ratios)
    if baseline_times:
        spread = max(spread, spread_of(baseline_times))
    return statistics.median(ratios), spread


def goal_line(what, ratio, limit, spread=None, interval=None):
    """interval, when given, is the (low, high) 95% interval of the ratio: a
    ratio over its limit whose interval still holds the limit is too noisy to
    decide as well."""
    if interval is not None:
        if ratio <= limit:
            verdict = "holds"
        elif interval[0] <= limit:
            verdict = (
                f"NOISY (95% interval {interval[0]:.2f}-{interval[1]:.2f}x holds the goal:"
                " too busy a machine to decide)"
            )
        else:
            verdict = "MISSED"
        return f"goal: {what} = {ratio:.2f}x (goal <= {limit:g}x) {verdict}"
    if spread is None:
        verdict = "holds" if ratio <= limit else "MISSED"
        return f"goal: {what} = {ratio:.2f}x (goal <= {limit:g}x) {verdict}"
    if ratio <= limit:
        verdict = "holds"
    elif spread > SPREAD_BOUND:
        verdict = f"NOISY (spread over {SPREAD_BOUND:.0%}: too busy a machine to decide)"
    else:
        verdict = "MISSED"
    return f"goal: {what} = {ratio:.2f}x (goal <= {limit:g}x, spread {spread:.0%}) {verdict}"
