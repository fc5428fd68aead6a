"""The goal line every bench prints, one per goal, which bench/run_all.py reads."""


def goal_line(what, ratio, limit):
    verdict = "holds" if ratio <= limit else "MISSED"
    return f"goal: {what} = {ratio:.2f}x (goal <= {limit:g}x) {verdict}"
