#!/usr/bin/python3
"""Reads back the resources of a program of the Windows build and checks them against the version
facts: the version resource's numbers and strings, the subsystem (GUI, no console), the icon
group (16, 32, 48 and 64 pixels, each in 16 colours, 24-bit and 32-bit, the icon file's own
pictures byte for byte) and the application manifest (UTF-8 code page, per-monitor DPI
awareness, common controls 6).

Usage: ProgramResources.py FACTS PREFIX PROGRAM ICON"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ICON, GROUP_ICON, MANIFEST = 3, 14, 24
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def facts(path, prefix):
    found = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\r\n")
        if line.startswith(prefix + "_") and "=" in line:
            key, value = line.split("=", 1)
            found[key[len(prefix) + 1:]] = value
    return found


def numbers(version):
    parts = [int(p) for p in version.split(".")]
    return tuple(parts + [0] * (4 - len(parts)))


def resources(pe, kind):
    """{id: bytes} of every resource of `kind`, of whatever language."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for name in entry.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found[name.id if name.id is not None else str(name.name)] = pe.get_data(
                    data.OffsetToData, data.Size)
    return found


def pictures_of_icon_file(path):
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    pictures = []
    for i in range(count):
        width, height, colours, _, _, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        pictures.append(((width or 256, height or 256, bits), data[offset:offset + size]))
    return pictures


def main():
    facts_file, prefix, program, icon_file = sys.argv[1:5]
    expected = facts(facts_file, prefix)
    pe = pefile.PE(program)
    print(program)

    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          "GUI subsystem")

    fixed = pe.VS_FIXEDFILEINFO[0]
    file_version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                    fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    product_version = (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                       fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)
    check(file_version == numbers(expected["FILE_VERSION"]),
          "file version numbers %s" % ".".join(map(str, file_version)))
    check(product_version == numbers(expected["PRODUCT_VERSION"]),
          "product version numbers %s" % ".".join(map(str, product_version)))
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for key, fact in (("FileVersion", "FILE_VERSION"), ("ProductVersion", "PRODUCT_VERSION"),
                      ("ProductName", "PRODUCT_NAME"), ("FileDescription", "FILE_DESCRIPTION")):
        check(strings.get(key) == expected[fact], '%s "%s"' % (key, strings.get(key)))

    icons = resources(pe, ICON)
    groups = resources(pe, GROUP_ICON)
    check(len(groups) == 1, "one icon group")
    shipped = pictures_of_icon_file(icon_file)
    if groups:
        group = next(iter(groups.values()))
        _, _, count = struct.unpack_from("<HHH", group, 0)
        carried = []
        for i in range(count):
            width, height, _, _, _, bits, _, ident = struct.unpack_from("<BBBBHHIH", group,
                                                                       6 + 14 * i)
            carried.append(((width or 256, height or 256, bits), icons.get(ident)))
        sizes = sorted(size for size, _ in carried)
        wanted = sorted((s, s, b) for s in (16, 32, 48, 64) for b in (4, 24, 32))
        check(sizes == wanted, "icon pictures (width, height, bits) %s" % sizes)
        check(sorted(carried) == sorted(shipped), "icon pictures are the icon file's own")

    manifests = resources(pe, MANIFEST)
    check(list(manifests) == [1], "one application manifest, id 1")
    if 1 in manifests:
        root = ElementTree.fromstring(manifests[1])
        settings = {element.tag.split("}")[1]: (element.text or "").strip()
                    for element in root.iter() if "}" in element.tag}
        check(settings.get("activeCodePage") == "UTF-8", "activeCodePage UTF-8")
        check(settings.get("dpiAware") == "true/pm" and
              settings.get("dpiAwareness", "").startswith("PerMonitorV2"),
              "per-monitor DPI awareness (%s, %s)" % (settings.get("dpiAware"),
                                                     settings.get("dpiAwareness")))
        controls = [element.attrib for element in root.iter()
                    if element.tag.endswith("assemblyIdentity")
                    and element.attrib.get("name") == "Microsoft.Windows.Common-Controls"]
        check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0",
              "common controls 6.0.0.0")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
