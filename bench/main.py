"""Runs the benchmarks and prints their table. A missed target is shown, and is no failure."""

import argparse
import os
import re
import resource
import tempfile
from pathlib import Path

import capacity
import throughput
from kit.network import gain_network_rights
from rig import FULL, QUICK, Rig

BENCHMARKS = {
    "seeding": throughput.seeding,
    "downloading": throughput.downloading,
    "hashing": throughput.hashing,
    "players": capacity.players,
    "paused": capacity.paused_players,
    "restart": capacity.restart,
    "crowd": capacity.crowd,
    "waiting": capacity.waiting,
    "turns": capacity.turns,
    "strangers": capacity.strangers,
    "early": capacity.early_segments,
    "idle": capacity.idle,
}


def parse_arguments():
    parser = argparse.ArgumentParser(prog="bench/run.sh", description=__doc__)
    parser.add_argument("--quick", action="store_true", help="small sizes, once each, and no verdicts")
    parser.add_argument("names", nargs="*", default=list(BENCHMARKS), help=", ".join(BENCHMARKS))
    arguments = parser.parse_args()
    if unknown := set(arguments.names) - set(BENCHMARKS):
        parser.error(f"no such benchmark: {', '.join(unknown)}")
    return arguments


def describe_machine():
    processor = re.search(r"model name\s*: (.*)", Path("/proc/cpuinfo").read_text())
    return f"{len(os.sched_getaffinity(0))} cores ({processor[1] if processor else os.uname().machine})"


def print_row(*cells):
    print("|", " | ".join(cells), "|", flush=True)


def main():
    arguments = parse_arguments()
    gain_network_rights()
    most_descriptors = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (most_descriptors, most_descriptors))

    scale = QUICK if arguments.quick else FULL
    print(f"Medians of {scale.runs}, on {describe_machine()} with a load of {os.getloadavg()[0]:.1f} beforehand.\n")
    print_row("work", "measured", "yardstick", "target", "met")
    print_row(*["---"] * 5)
    with tempfile.TemporaryDirectory(prefix="vantrel-") as root:
        rig = Rig(scale, Path(root))
        for name in arguments.names:
            for *cells, met in BENCHMARKS[name](rig):
                print_row(*cells, "" if arguments.quick else "yes" if met else "**no**")


if __name__ == "__main__":
    main()
