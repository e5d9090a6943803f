"""The screens every tier expects, as tests/support/screens.txt keeps them
once (remade from the program by the build's target `pictures`)."""

import os

SCREENS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screens.txt")


def read(path=SCREENS_FILE):
    """{name: [(text, colours), ...]}: each screen's rows to the last that
    shows something, the text with its trailing blanks cut and the text
    colours a hex digit a cell; the rows after are blank, light gray."""
    screens, rows = {}, None
    with open(path, encoding="utf-8") as file:
        for line in file.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                rows = screens.setdefault(line[1:-1], [])
            elif line and not line.startswith("#") and rows is not None:
                text, colours = line.rsplit(" | ", 1)
                rows.append((text.rstrip(" "), colours))
    return screens


def words(rows):
    """The items of the rows as a person reads the screen: a Θ is the 0 it
    stands for, and the ∞ separators and the frame part them."""
    items = []
    for text, _ in rows:
        for part in text.replace("\u2502", "\u221e").split("\u221e"):
            part = part.strip(" ").replace("\u0398", "0")
            if part and not set(part) & set("\u2588\u258c\u2590\u2500\u250c\u2510\u2514\u2518"):
                items.append(part)
    return items
