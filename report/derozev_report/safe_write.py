"""Outputs written safely: never through a link, over something that is not a
regular file, or over an input; a target is replaced only by a whole file.
"""
import os
import stat
import sys
import tempfile

from .documents import InputError, OutputError


# ---------------------------------------------------------------------------
# Outputs: nothing is written through a link, over something that is not a
# regular file, or over an input; a target is replaced only by a whole file.


def input_identity(path):
    """(device, inode) of an input, the file a read reaches."""
    try:
        st = os.stat(path)
    except OSError as e:
        raise InputError(f"{path}: {e.strerror}")
    return (st.st_dev, st.st_ino)


def output_identity(path):
    """(device, inode) of an output that exists, (device, inode, name) of its
    folder for one not yet made. Refuses a target that is not a regular file."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        folder, name = os.path.split(path)
        try:
            fst = os.stat(folder or ".")
        except OSError as e:
            raise OutputError(f"{path}: its folder: {e.strerror}")
        if not stat.S_ISDIR(fst.st_mode):
            raise OutputError(f"{path}: {folder} is not a folder")
        return (fst.st_dev, fst.st_ino, name)
    except OSError as e:
        raise OutputError(f"{path}: {e.strerror}")
    if stat.S_ISLNK(st.st_mode):
        raise OutputError(f"{path}: a symbolic link; not written through")
    if not stat.S_ISREG(st.st_mode):
        raise OutputError(f"{path}: not a regular file ({file_kind(st.st_mode)}); not replaced")
    return (st.st_dev, st.st_ino)


def file_kind(mode):
    for test, name in ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a FIFO"),
                       (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
                       (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return name
    return "not a file"


def check_outputs(outputs, inputs):
    """Refuses, before anything is read or written, an output that is an input or
    another output, or that may not be replaced; '-' is standard output."""
    taken = {}
    for path in inputs:
        taken.setdefault(input_identity(path), path)
    for path in outputs:
        if path in (None, "-"):
            continue
        identity = output_identity(path)
        if identity in taken:
            raise OutputError(f"{path}: the same file as {taken[identity]}; not written")
        taken[identity] = path


def write(path, text):
    """Writes text to path through a new file beside it, flushed to the disk and
    renamed over path; on failure path stays as it was and nothing is left."""
    if path in (None, "-"):
        sys.stdout.write(text)
        return
    folder, name = os.path.split(path)
    try:
        # mkstemp opens with O_CREAT | O_EXCL | O_NOFOLLOW: a file of its own.
        fd, temporary = tempfile.mkstemp(dir=folder or ".", prefix=f".{name}.", suffix=".tmp")
    except OSError as e:
        raise OutputError(f"{path}: {e.strerror}")
    try:
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        output_identity(path)  # still absent or a regular file
        os.replace(temporary, path)
    except BaseException as e:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(e, OSError):
            raise OutputError(f"{path}: {e.strerror or e}; not written")
        raise
    try:
        dirfd = os.open(folder or ".", os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(dirfd)
        finally:
            os.close(dirfd)
    except OSError:
        pass  # the file is whole; only its name may not yet be on the disk
