"""Converts a UTF-8 file of the sources to GBK. A character that GBK lacks fails the build."""

import argparse
import sys
from pathlib import Path

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--max-size", type=int, help="fail when the result has more bytes")
parser.add_argument("source", type=Path)
parser.add_argument("target", type=Path)
arguments = parser.parse_args()

converted = arguments.source.read_bytes().decode("utf-8").encode("gbk")
if arguments.max_size and len(converted) > arguments.max_size:
    sys.exit(f"{arguments.source} has {len(converted)} bytes, more than {arguments.max_size}")
arguments.target.parent.mkdir(parents=True, exist_ok=True)
arguments.target.write_bytes(converted)
