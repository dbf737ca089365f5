"""A disk that can be made full: a tmpfs that only the test and its programs see."""

import shutil
import subprocess

from .network import unshare

_CLONE_NEWNS = 0x00020000


def _mount(*arguments):
    subprocess.run(["mount", "--no-mtab", *arguments], check=True)


def enter_mount_namespace():
    """For the calling thread and what it starts from now on, so it comes before the machine is made."""
    unshare(_CLONE_NEWNS, "mount")
    _mount("--make-rslave", "/")


class SmallDisk:
    """Takes the place of `folder`, with a copy of what is in it. Call `enter_mount_namespace` first."""

    def __init__(self, folder):
        self.folder = folder
        covered = folder.rename(folder.with_name(folder.name + ".covered"))
        folder.mkdir()
        _mount("-t", "tmpfs", "small-disk", folder)
        shutil.copytree(covered, folder, symlinks=True, dirs_exist_ok=True)
        shutil.rmtree(covered)

    def leave_free(self, size):
        # The size 0 would mean no limit.
        _mount("-o", f"remount,size={max(shutil.disk_usage(self.folder).used + size, 1)}", self.folder)

    def close(self):
        subprocess.run(["umount", "--no-mtab", "--lazy", self.folder], check=True)
