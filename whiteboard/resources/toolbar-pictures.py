#!/usr/bin/env python3
"""Draws the whiteboard toolbar's pictures as small SVG files and writes toolbar.qrc.

Each button row has three looks: 1 normal (light face, dark glyph), 2 (a lighter face, kept with
the row), 3 pressed and checked (deep blue face, white glyph); the previous and next note buttons
and the highlighter also get a 0 look (grey face, grey glyph) for their disabled state.
Run from any folder: it writes beside itself.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

LOOKS = {
    "1": ("#eef2f7", "#9aa7b8", "#243447"),
    "2": ("#ffffff", "#b8c4d3", "#243447"),
    "3": ("#2f6fb5", "#1d4f87", "#ffffff"),
    "0": ("#d9d9d9", "#bdbdbd", "#9a9a9a"),
}

COLOURS = ["black", "maroon", "green", "olive", "navy", "purple", "teal", "gray", "silver", "red", "lime",
           "yellow", "blue", "fuchsia", "aqua", "white"]

def page(ink, inner=""):
    return (f'<rect x="9" y="7" width="22" height="26" rx="1.5" fill="#ffffff" stroke="{ink}" stroke-width="1.6"/>'
            + inner)

def glyphs():
    g = {}
    g[("Note", "New")] = lambda ink: page(ink)
    g[("Note", "black")] = lambda ink: f'<rect x="9" y="7" width="22" height="26" rx="1.5" fill="#1f2a1f" stroke="{ink}" stroke-width="1.6"/>'
    g[("Note", "music")] = lambda ink: page(ink, "".join(f'<line x1="11" y1="{y}" x2="29" y2="{y}" stroke="{ink}" stroke-width="0.9"/>' for y in (12, 15, 18, 21, 24)) + f'<circle cx="17" cy="24" r="2.2" fill="{ink}"/><line x1="19" y1="24" x2="19" y2="13" stroke="{ink}" stroke-width="1.2"/>')
    g[("Note", "english")] = lambda ink: page(ink, f'<line x1="11" y1="13" x2="29" y2="13" stroke="{ink}"/><line x1="11" y1="17" x2="29" y2="17" stroke="{ink}" stroke-dasharray="2,1.5"/><line x1="11" y1="21" x2="29" y2="21" stroke="#c0392b"/><line x1="11" y1="25" x2="29" y2="25" stroke="{ink}"/>')
    g[("Note", "manu")] = lambda ink: page(ink, "".join(f'<line x1="11" y1="{y}" x2="29" y2="{y}" stroke="{ink}" stroke-width="0.9"/>' for y in (12, 16, 20, 24, 28)) + f'<line x1="14" y1="8" x2="14" y2="32" stroke="#c0392b" stroke-width="0.9"/>')
    g[("Note", "graph")] = lambda ink: page(ink, "".join(f'<line x1="{x}" y1="8" x2="{x}" y2="32" stroke="{ink}" stroke-width="0.6"/>' for x in (13, 17, 21, 25, 29)) + "".join(f'<line x1="10" y1="{y}" x2="30" y2="{y}" stroke="{ink}" stroke-width="0.6"/>' for y in (11, 15, 19, 23, 27, 31)))
    g[("Note", "office")] = lambda ink: f'<path d="M9 7h15l7 7v19h-22z" fill="#ffffff" stroke="{ink}" stroke-width="1.6"/><path d="M24 7v7h7" fill="none" stroke="{ink}" stroke-width="1.4"/>'
    g[("Note", "clipart")] = lambda ink: f'<path d="M20 6 L24 15 L33 16 L26 22 L28 32 L20 27 L12 32 L14 22 L7 16 L16 15 Z" fill="#f4c430" stroke="{ink}" stroke-width="1"/>'
    g[("Note", "image")] = lambda ink: f'<rect x="7" y="10" width="26" height="20" fill="#ffffff" stroke="{ink}" stroke-width="1.6"/><path d="M9 28l7-9 5 6 4-4 6 7z" fill="#4a8f3c"/><circle cx="27" cy="15" r="2.5" fill="#e0a030"/>'
    g[("Note", "list")] = lambda ink: "".join(f'<circle cx="11" cy="{y}" r="1.8" fill="{ink}"/><line x1="15" y1="{y}" x2="31" y2="{y}" stroke="{ink}" stroke-width="2"/>' for y in (13, 20, 27))
    g[("Window", "win")] = lambda ink: f'<rect x="7" y="9" width="26" height="22" rx="1.5" fill="none" stroke="{ink}" stroke-width="1.8"/><rect x="7" y="9" width="26" height="5" fill="{ink}"/><rect x="11" y="19" width="10" height="8" fill="none" stroke="{ink}" stroke-width="1.2"/>'
    g[("Window", "allcap")] = lambda ink: f'<rect x="6" y="8" width="28" height="24" fill="none" stroke="{ink}" stroke-width="1.8" stroke-dasharray="3,2"/><rect x="14" y="16" width="12" height="9" rx="1.5" fill="{ink}"/><circle cx="20" cy="20.5" r="2.6" fill="#ffffff"/>'
    g[("Window", "rectcap")] = lambda ink: f'<rect x="6" y="8" width="28" height="24" fill="none" stroke="{ink}" stroke-width="1"/><rect x="12" y="14" width="16" height="12" fill="none" stroke="{ink}" stroke-width="1.8" stroke-dasharray="3,2"/>'
    for c in COLOURS:
        g[("Color", c)] = (lambda col: lambda ink: f'<circle cx="20" cy="20" r="11" fill="{col}" stroke="{ink}" stroke-width="1.6"/>')(c)
    for n in range(1, 11):
        g[("Penwid", f"p{n}_")] = (lambda n: lambda ink: f'<line x1="8" y1="20" x2="32" y2="20" stroke="{ink}" stroke-width="{n + 1}" stroke-linecap="round"/><text x="33" y="36" font-size="7" text-anchor="end" fill="{ink}">{n}</text>')(n)
    g[("Draw", "trans")] = lambda ink: f'<path d="M8 30 C14 22 22 28 32 12" fill="none" stroke="#f5e400" stroke-opacity="0.75" stroke-width="7" stroke-linecap="butt"/><path d="M24 8l7 7-4 4-7-7z" fill="{ink}"/>'
    g[("Draw", "free")] = lambda ink: f'<path d="M7 27c4-10 8-10 10-3s6 7 9-3 5-9 7-6" fill="none" stroke="{ink}" stroke-width="2.4" stroke-linecap="round"/>'
    g[("Draw", "line")] = lambda ink: f'<line x1="8" y1="31" x2="32" y2="9" stroke="{ink}" stroke-width="2.4" stroke-linecap="round"/>'
    g[("Draw", "rect")] = lambda ink: f'<rect x="8" y="11" width="24" height="18" fill="none" stroke="{ink}" stroke-width="2.2"/>'
    g[("Draw", "frect")] = lambda ink: f'<rect x="8" y="11" width="24" height="18" fill="{ink}" stroke="{ink}" stroke-width="2.2"/>'
    g[("Draw", "ellipse")] = lambda ink: f'<ellipse cx="20" cy="20" rx="12" ry="9" fill="none" stroke="{ink}" stroke-width="2.2"/>'
    g[("Draw", "fellipse")] = lambda ink: f'<ellipse cx="20" cy="20" rx="12" ry="9" fill="{ink}" stroke="{ink}" stroke-width="2.2"/>'
    g[("Draw", "barrow")] = lambda ink: f'<line x1="11" y1="29" x2="29" y2="11" stroke="{ink}" stroke-width="2.2"/><path d="M32 8l-3 9-6-6z M8 32l3-9 6 6z" fill="{ink}"/>'
    g[("Draw", "sarrow")] = lambda ink: f'<line x1="8" y1="32" x2="29" y2="11" stroke="{ink}" stroke-width="2.2" stroke-linecap="round"/><path d="M32 8l-3 9-6-6z" fill="{ink}"/>'
    eraser = lambda ink: f'<path d="M10 25l11-11 8 8-11 11h-5z" fill="#f7a1a1" stroke="{ink}" stroke-width="1.5"/><line x1="15" y1="20" x2="23" y2="28" stroke="{ink}" stroke-width="1.2"/>'
    g[("Erase", "all")] = lambda ink: f'<rect x="6" y="6" width="28" height="28" fill="none" stroke="{ink}" stroke-width="1.2"/>' + eraser(ink)
    g[("Erase", "sel")] = lambda ink: eraser(ink) + f'<path d="M7 7l7 3-3 1 3 3-1 1-3-3-1 3z" fill="{ink}"/>'
    g[("Erase", "area")] = lambda ink: f'<rect x="6" y="6" width="28" height="28" fill="none" stroke="{ink}" stroke-width="1.4" stroke-dasharray="3,2"/>' + eraser(ink)
    g[("Object", "before")] = lambda ink: f'<path d="M26 9v22l-15-11z" fill="{ink}"/>'
    g[("Object", "after")] = lambda ink: f'<path d="M14 9v22l15-11z" fill="{ink}"/>'
    g[("Object", "select")] = lambda ink: f'<path d="M13 7v23l5-5 4 8 3-1.5-4-8h7z" fill="{ink}"/>'
    g[("Object", "moveall")] = lambda ink: f'<path d="M20 5l5 6h-3.5v7h7v-3.5l6 5.5-6 5.5v-3.5h-7v7h3.5l-5 6-5-6h3.5v-7h-7v3.5l-6-5.5 6-5.5v3.5h7v-7h-3.5z" fill="{ink}"/>'
    return g

def button_svg(w, h, look, body):
    face, edge, _ = LOOKS[look]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="4" fill="{face}" stroke="{edge}"/>'
            f'{body}</svg>\n')

def separate_svg(direction, look):
    face, edge, ink = LOOKS[look]
    if direction in ("bottom", "top"):
        w, h = 12, 40
        tri = "M6 15l4 8h-8z" if direction == "bottom" else "M6 25l4-8h-8z"
    else:
        w, h = 40, 12
        tri = "M25 6l-8 4v-8z" if direction == "left" else "M15 6l8 4v-8z"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="2" fill="{face}" stroke="{edge}"/>'
            f'<path d="{tri}" fill="{ink}"/></svg>\n')

def bar_svg(horizontal):
    w, h = (400, 40) if horizontal else (40, 400)
    x2, y2 = ("0", "1") if horizontal else ("1", "0")
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs><linearGradient id="g" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="#c9d3df"/><stop offset="0.5" stop-color="#e4e9f0"/>'
            f'<stop offset="1" stop-color="#b5c1cf"/></linearGradient></defs>'
            f'<rect width="{w}" height="{h}" fill="url(#g)"/></svg>\n')

def logo_svg(horizontal):
    w, h = (70, 40) if horizontal else (40, 60)
    cx, cy = w / 2, h / 2
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="6" fill="#1d4f87"/>'
            f'<path d="M{cx + 8} {cy - 9}c-4-3-15-3-15 2s15 4 15 9-11 6-16 2" fill="none" stroke="#ffffff" '
            f'stroke-width="3.2" stroke-linecap="round"/>'
            f'<circle cx="{cx + 10}" cy="{cy + 9}" r="2" fill="#f4c430"/></svg>\n')

def main():
    files = {}
    rows = [("Note", b) for b in ("New", "black", "music", "english", "manu", "graph", "office", "clipart", "image", "list")]
    rows += [("Window", b) for b in ("win", "allcap", "rectcap")]
    rows += [("Color", c) for c in COLOURS]
    rows += [("Penwid", f"p{n}_") for n in range(1, 11)]
    rows += [("Draw", b) for b in ("trans", "free", "line", "rect", "frect", "ellipse", "fellipse", "barrow", "sarrow")]
    rows += [("Erase", b) for b in ("all", "sel", "area")]
    rows += [("Object", b) for b in ("before", "after", "select", "moveall")]
    g = glyphs()
    with_zero = {("Object", "before"), ("Object", "after"), ("Draw", "trans")}
    for group, base in rows:
        looks = ["1", "2", "3"] + (["0"] if (group, base) in with_zero else [])
        for look in looks:
            files[f"{group}/{base}{look}"] = button_svg(40, 40, look, g[(group, base)](LOOKS[look][2]))
    for d in ("bottom", "top", "left", "right"):
        for look in ("1", "2", "3"):
            files[f"Separate/{d}{look}"] = separate_svg(d, look)
    files["Bar/topbottom"] = bar_svg(True)
    files["Bar/leftright"] = bar_svg(False)
    files["Logo/topbottom"] = logo_svg(True)
    files["Logo/leftright"] = logo_svg(False)

    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    for alias in sorted(files):
        group, name = alias.split("/")
        path = os.path.join(HERE, group, name + ".svg")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(files[alias])
        qrc.append(f'    <file alias="{alias}">{group}/{name}.svg</file>')
    qrc += ['</qresource>', '</RCC>']
    with open(os.path.join(HERE, "toolbar.qrc"), "w") as f:
        f.write("\n".join(qrc) + "\n")

if __name__ == "__main__":
    main()
