"""The goal line every bench prints, one per goal, which bench/run_all.py reads."""


def goal_line(what, ratio, limit, interval=None):
    """interval, when given, is the (low, high) spread of the ratio: a goal
    whose limit lies inside it is UNDECIDED rather than held or missed."""
    verdict = "holds" if ratio <= limit else "MISSED"
    if interval and interval[0] <= limit < interval[1]:
        verdict = (
            f"UNDECIDED (95% interval {interval[0]:.2f}-{interval[1]:.2f}x: too noisy to decide)"
        )
    return f"goal: {what} = {ratio:.2f}x (goal <= {limit:g}x) {verdict}"
