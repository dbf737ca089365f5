"""Tests wait for conditions, never for a fixed time."""

import time

# Only a failing test waits this long, so it can be generous to a loaded machine.
PATIENCE = 60.0


def wait_until(condition, what="the condition", timeout=PATIENCE):
    """Polls until `condition()` gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    pause = 0.01
    while not (result := condition()):
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(pause)
        pause = min(pause * 1.5, 0.1)
    return result
