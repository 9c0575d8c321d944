#!/usr/bin/env python3
"""Checks a built TavrinUpgrade.exe before it is released.

    check_product.py EXE IMAGE [--forbid TEXT ...]
    check_product.py --query EXE [--forbid TEXT ...]

IMAGE is the firmware image the build was configured to carry. The checks:

- a PE32 GUI program for Intel 80386 (with --query, TavrinQuery.exe: a PE32
  console program, which carries no image: the image checks are left out,
  its version record is checked as the product's and its file version
  printed, for the release to compare with the product's);
- DYNAMIC_BASE and NX_COMPAT set, with its relocations kept (ASLR needs them);
- no MinGW DLL imported (lib*.dll: libstdc++, libgcc, libwinpthread);
- no environment variable read: no function that reads the environment
  imported, and no text naming one of the program's own variables (TAVRIN_);
- the RC_HDIMAGE resource is IMAGE byte for byte, and RC_HDIMAGE_SHA256 is
  its SHA-256 in 64 lowercase hex digits (the program sends nothing from an
  image that does not match it); when the image is in this
  project's layout, its header states the resource's size, a correct
  checksum, and the minor number and packed date that the version resource's
  file version states (second and third numbers);
- no time stamp: the PE header, the resource directories, the debug
  directory and the version resource's file date are all zero, so two builds
  of one commit can be byte-identical;
- none of the --forbid texts anywhere in the file (the release passes the
  source and build folders: no build path may end up in the product).

Prints what it found as "name: value" lines on standard output (the release
notes quote them) and every failed check on standard error; the exit status
is 1 when any check failed, 2 when EXE is not a readable PE file at all.
"""
import argparse
import hashlib
import struct
import sys
import zlib

RT_RCDATA = 10
RT_VERSION = 16
IMAGE_NAME = "RC_HDIMAGE"
DIGEST_NAME = "RC_HDIMAGE_SHA256"
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
RELOCS_STRIPPED = 0x0001
SUBSYSTEM_GUI = 2
SUBSYSTEM_CONSOLE = 3
MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD

# Functions through which a Windows program reads its environment.
ENVIRONMENT_READERS = {
    "GetEnvironmentVariableA", "GetEnvironmentVariableW",
    "GetEnvironmentStrings", "GetEnvironmentStringsA", "GetEnvironmentStringsW",
    "ExpandEnvironmentStringsA", "ExpandEnvironmentStringsW",
    "getenv", "_wgetenv", "getenv_s", "_wgetenv_s", "_dupenv_s", "_wdupenv_s",
    "__p__environ", "__p__wenviron", "_environ", "_wenviron",
}


class NotPe(Exception):
    pass


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise NotPe("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise NotPe("no PE signature")
        coff = pe + 4
        (self.machine, sections, self.timestamp, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, coff)
        optional = coff + 20
        self.magic = self.u16(optional)
        if self.magic != PE32_MAGIC:
            self.subsystem = self.dll_characteristics = None
            self.directories = []
        else:
            self.subsystem = self.u16(optional + 68)
            self.dll_characteristics = self.u16(optional + 70)
            count = self.u32(optional + 92)
            self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                                for i in range(min(count, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("ascii", "replace"),
                                  vaddr, max(vsize, rawsize), rawptr, rawsize))

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for _, vaddr, size, rawptr, rawsize in self.sections:
            if vaddr <= rva < vaddr + size and rva - vaddr < rawsize:
                return rawptr + rva - vaddr
        raise NotPe(f"address 0x{rva:X} lies in no section")

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace")

    def imports(self):
        """{dll name: [function names]} from the import directory."""
        rva, _ = self.directory(1)
        found = {}
        while rva:
            lookup, _, _, name, first_thunk = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name == 0:
                break
            functions = found.setdefault(self.c_string(name), [])
            thunk = lookup or first_thunk
            while True:
                entry = self.u32(self.offset(thunk))
                if entry == 0:
                    break
                if not entry & 0x80000000:
                    functions.append(self.c_string(entry + 2))
                thunk += 4
            rva += 20
        return found

    def resources(self):
        """Every resource as (type, name, bytes), and the time stamps of its directories."""
        root, _ = self.directory(2)
        if not root:
            return [], []
        base = self.offset(root)
        found, stamps = [], []

        def key(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                length = self.u16(at)
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return entry_name

        def walk(at, path):
            stamps.append(self.u32(at + 4))
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                entry_name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                here = path + [key(entry_name)]
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), here)
                else:
                    data_rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(data_rva)
                    found.append((here[0], here[1] if len(here) > 1 else None,
                                  self.data[start:start + size]))

        walk(base, [])
        return found, stamps

    def debug_stamps(self):
        rva, size = self.directory(6)
        if not rva:
            return []
        at = self.offset(rva)
        return [self.u32(at + 28 * i + 4) for i in range(size // 28)]


def image_version_text(word):
    """major.minor.YYMMDD, the way the firmware files are named."""
    date = word & 0xFFFF
    return "%d.%d.%02d%02d%02d" % (word >> 24, (word >> 16) & 0xFF, date >> 9, (date >> 5) & 15,
                                   date & 31)


def check(pe, data, image, forbidden, query=False):
    failures = []
    facts = {}

    def require(condition, text):
        if not condition:
            failures.append(text)

    require(pe.machine == MACHINE_I386 and pe.magic == PE32_MAGIC,
            "not a 32-bit Intel 80386 program (PE32)")
    if query:
        require(pe.subsystem == SUBSYSTEM_CONSOLE,
                "not a console program (subsystem %s)" % pe.subsystem)
    else:
        require(pe.subsystem == SUBSYSTEM_GUI, "not a GUI program (subsystem %s)" % pe.subsystem)
    flags = pe.dll_characteristics or 0
    require(flags & DYNAMIC_BASE, "DYNAMIC_BASE is not set")
    require(flags & NX_COMPAT, "NX_COMPAT is not set")
    require(not pe.characteristics & RELOCS_STRIPPED and pe.directory(5)[0],
            "the relocations are stripped: the program cannot be moved (ASLR)")
    facts["dll characteristics"] = "0x%04X" % flags

    imports = pe.imports()
    facts["imported dlls"] = " ".join(sorted(imports, key=str.lower))
    for dll, functions in imports.items():
        require(not dll.lower().startswith("lib"), f"imports the MinGW DLL {dll}")
        readers = sorted(set(functions) & ENVIRONMENT_READERS)
        require(not readers, f"reads the environment: {dll} {' '.join(readers)}")
    require(b"TAVRIN_" not in data, "names one of the program's environment variables (TAVRIN_)")

    resources, directory_stamps = pe.resources()
    require(pe.timestamp == 0, "the PE header holds a time stamp (0x%08X)" % pe.timestamp)
    require(not any(directory_stamps), "a resource directory holds a time stamp")
    require(not any(pe.debug_stamps()), "the debug directory holds a time stamp")

    versions = [body for kind, _, body in resources if kind == RT_VERSION]
    require(len(versions) == 1, f"carries {len(versions)} version resources, not 1")
    file_version = None
    if versions:
        at = versions[0].find(struct.pack("<I", FIXED_FILE_INFO_SIGNATURE))
        require(at >= 0, "the version resource has no fixed file information")
        if at >= 0:
            fields = struct.unpack_from("<13I", versions[0], at)
            file_version = (fields[2] >> 16, fields[2] & 0xFFFF, fields[3] >> 16, fields[3] & 0xFFFF)
            facts["file version"] = "%d.%d.%d.%d" % file_version
            require(fields[11] == 0 and fields[12] == 0, "the version resource holds a file date")

    carried = [body for kind, name, body in resources if kind == RT_RCDATA and name == IMAGE_NAME]
    if query:
        # the query reads the product's version record and carries no image of its own
        require(not carried, f"the query carries an {IMAGE_NAME} resource")
        return finish_forbidden(facts, failures, data, forbidden)
    digests = [body for kind, name, body in resources if kind == RT_RCDATA and name == DIGEST_NAME]
    require(len(carried) == 1, f"carries {len(carried)} {IMAGE_NAME} resources, not 1")
    require(len(digests) == 1, f"carries {len(digests)} {DIGEST_NAME} resources, not 1")
    if carried:
        body = carried[0]
        facts["image size"] = str(len(body))
        facts["image sha256"] = hashlib.sha256(body).hexdigest()
        require(body == image, "the carried image is not the configured image file")
        if digests:
            recorded = digests[0].decode("ascii", "replace")
            require(recorded == facts["image sha256"],
                    f"the recorded image digest {recorded!r} is not the carried image's "
                    f"SHA-256 {facts['image sha256']}")
        if body[:4] == b"TVFW" and len(body) >= 16:
            word, length, crc = struct.unpack_from("<III", body, 4)
            facts["image version"] = "%s (version word 0x%08X)" % (image_version_text(word), word)
            require(length == len(body),
                    f"the image's header states {length} bytes, the resource has {len(body)}")
            require(crc == zlib.crc32(body[16:]) & 0xFFFFFFFF, "the image's checksum is wrong")
            if file_version:
                require(((word >> 16) & 0xFF, word & 0xFFFF) == file_version[1:3],
                        "the image is version %s, the file version states minor %d, date %d"
                        % (image_version_text(word), file_version[1], file_version[2]))
        else:
            facts["image version"] = "not in this project's image layout"

    return finish_forbidden(facts, failures, data, forbidden)


def finish_forbidden(facts, failures, data, forbidden):
    for text in forbidden:
        if text and text.encode() in data:
            failures.append(f"holds the build path {text}")
    return facts, failures


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--query", action="store_true",
                        help="EXE is TavrinQuery.exe: a console program with no image")
    parser.add_argument("exe")
    parser.add_argument("image", nargs="?")
    parser.add_argument("--forbid", action="append", default=[], metavar="TEXT")
    args = parser.parse_args(argv)
    if (args.image is None) != args.query:
        parser.error("IMAGE is given for the product and only for it")
    with open(args.exe, "rb") as f:
        data = f.read()
    image = None
    if args.image is not None:
        with open(args.image, "rb") as f:
            image = f.read()
    try:
        pe = PeFile(data)
        facts, failures = check(pe, data, image, args.forbid, query=args.query)
    except (NotPe, struct.error, ValueError, IndexError) as error:
        print(f"{args.exe}: not a readable PE file: {error}", file=sys.stderr)
        return 2
    for name, value in facts.items():
        print(f"{name}: {value}")
    for failure in failures:
        print(f"{args.exe}: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
