"""Reading the installed desktop entries as the desktop reads them."""

import re
import shlex


def desktop_entry(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    keys = {}
    group = None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def exec_arguments(value, document=None):
    """An Exec value as the command the desktop runs: the key file's backslash escapes undone, then the
    argument quoting (for paths without '`' or '$' it reads as the shell reads double quotes); %f becomes
    `document` when one is given, '%%' a '%'."""
    unescaped = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)),
                       value)
    arguments = []
    for argument in shlex.split(unescaped):
        if argument == "%f" and document is not None:
            arguments.append(document)
        else:
            arguments.append(argument if argument == "%f" else argument.replace("%%", "%"))
    return arguments
