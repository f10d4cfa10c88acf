"""Scenarios and their steps. A scenario is a list of steps run in order in
one run (one server, one display, one app); a step is a function of the run.
A step or a scenario that still `needs` a screen is skipped with that name."""


class Step:
    def __init__(self, title, function, needs=None):
        self.title = title
        self.function = function
        self.needs = needs


class Scenario:
    def __init__(self, name, summary, needs=None, server_options=()):
        self.name = name
        self.summary = summary
        self.needs = needs
        # kestro-server's options for this run (a fault to answer with).
        self.server_options = tuple(server_options)
        self.steps = []

    def step(self, title, needs=None):
        """Adds the decorated function as the next step; with `needs`, a stub
        skipped until that screen exists (its docstring says what it will do)."""
        def add(function):
            self.steps.append(Step(title, function, needs))
            return function
        return add

    def reuse(self, scenario, *titles):
        """Adds steps of another scenario, by title, as the next steps."""
        known = {s.title: s for s in scenario.steps}
        for title in titles:
            self.steps.append(known[title])


SCENARIOS = []


def scenario(name, summary, needs=None, server_options=()):
    made = Scenario(name, summary, needs, server_options)
    SCENARIOS.append(made)
    return made
