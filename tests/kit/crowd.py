"""Clients that work on the server at the same time, each on a thread of its own."""

import collections
import random
import threading


class Crowd:
    """Repeats each of the activities until the `with` block ends, which raises the first failure."""

    def __init__(self, *activities):
        self._threads = [threading.Thread(target=self._repeat, args=(each,), daemon=True) for each in activities]
        self._leaving = threading.Event()
        self._outage = False
        self._failures = []
        self._lock = threading.Lock()
        self._tally = collections.Counter()

    def __enter__(self):
        for thread in self._threads:
            thread.start()
        return self

    def __exit__(self, *_):
        self._leaving.set()
        for thread in self._threads:
            thread.join()
        self.check()

    def _repeat(self, activity):
        try:
            while not self.is_leaving():
                activity(self)
        except Exception as failure:
            if not (self._outage and isinstance(failure, ConnectionError)):
                self._failures.append(failure)
                self._leaving.set()

    def check(self):
        if self._failures:
            raise self._failures[0]

    def expect_outage(self):
        """The server is about to go. From now on an activity that loses its connection just ends."""
        self._outage = True

    def is_leaving(self):
        return self._leaving.is_set()

    def pause(self, seconds):
        self._leaving.wait(seconds)

    def dawdle(self, longest):
        """Shuffles the order of events, and keeps the load modest. Nothing relies on the time that passes."""
        self.pause(random.uniform(0, longest))

    def count(self, what, amount=1):
        with self._lock:
            self._tally[what] += amount

    def tally(self):
        with self._lock:
            return self._tally.copy()
