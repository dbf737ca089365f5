"""How much heap memory a program has in use, told by a library that is loaded into it. Not under Wine."""

from .waiting import wait_until


class HeapProbe:
    """For the program that the machine starts next."""

    def __init__(self, machine):
        self._report = machine.root / "heap-in-use"
        # The loader splits this variable at blanks, so the library is not put beside the product.
        library = machine.root / "heap_probe.so"
        library.symlink_to((machine.build / "testbin" / "heap_probe.so").resolve(strict=True))
        machine.environment["ASAN_OPTIONS"] += " verify_asan_link_order=0"
        machine.environment |= {
            "LD_PRELOAD": str(library),
            "HEAP_PROBE_FILE": str(self._report),
            # What a thread keeps for its next allocations would count as in use.
            "GLIBC_TUNABLES": "glibc.malloc.tcache_count=0",
        }

    def bytes_in_use(self):
        return int.from_bytes(wait_until(self._report.read_bytes, "the heap probe"), "little")
