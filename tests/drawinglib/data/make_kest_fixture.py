#!/usr/bin/env python3
"""Writes kest_frame1.json .. kest_frame3.json: the stored frames of a
real-sized kest (every kind, nested groups, long numbers, escaped text), one
compact JSON text per file, as the server keeps them."""
import json
import math
import random

random.seed(7)
counters = {}


def new_id(kind):
    counters[kind] = counters.get(kind, 0) + 1
    return f"{kind}{counters[kind]}"


def num(x):
    text = repr(float(x))
    return text[:-2] if text.endswith(".0") else text


def points(n, w, h):
    out = []
    for i in range(n):
        out += [num(round(random.uniform(0, w), 1)), num(round(random.uniform(0, h), 1))]
    return ",".join(out)


def base(kind, w, h, l, t, angle="0"):
    return {"id": new_id(kind), "width": num(w), "height": num(h), "left": num(l), "top": num(t),
            "angle": angle, "visible": "true"}


def sketch(kind="Sketch", n=40):
    w, h = random.randint(20, 300), random.randint(20, 300)
    m = base(kind, w, h, random.uniform(0, 500), random.uniform(0, 500))
    m.update({"points": points(n, w, h), "color": "0x%06X" % random.randint(0, 0xFFFFFF),
              "thickness": str(random.randint(1, 20)), "alpha": num(round(random.random(), 2))})
    if kind == "SketchFill":
        m["fillAlpha"] = "0.5"
    if kind == "SketchArrow":
        m["shadow"] = "true"
    return {kind: m}


def line(kind="Line"):
    x1, y1, x2, y2 = [round(random.uniform(0, 200), 1) for _ in range(4)]
    m = base(kind, abs(x2 - x1), abs(y2 - y1), random.uniform(0, 400), random.uniform(0, 400), "45")
    m.update({"x1": num(x1), "y1": num(y1), "x2": num(x2), "y2": num(y2), "color": "0x000000",
              "thickness": "6", "alpha": "1"})
    if kind == "Arrow":
        m["shadow"] = "false"
    return {kind: m}


def box(kind):
    m = base(kind, 120, 80.5, 10.123456789, 333.3333333333333, "12.75")
    m.update({"color": "0xFF0000", "thickness": "4", "alpha": "1", "backgroundColor": "0x00FF00",
              "backgroundAlpha": "0.25"})
    return {kind: m}


def text(words):
    m = base("Text", 200, 50, 40, 60, "-30")
    m.update({"text": words, "size": "30", "color": "0x000000", "family": "DejaVu Sans", "align": "left",
              "bold": "false", "shadow": "true"})
    return {"Text": m}


def image(mask="Rectangle"):
    m = base("Image", 300, 200, 0, 0)
    m.update({"source": "0F8FAD5B-D9CB-469F-A165-70867728950E", "stretch": "false", "maskType": mask,
              "maskPoints": "" if mask in ("Rectangle", "Circle") else "0,0,100,0,50,80"})
    return {"Image": m}


def group(kind, children, extra=None):
    m = base(kind, 400, 300, 25.5, 30.25)
    m.update({"groupBackgroundColor": "0xFFFFFF", "groupBackgroundAlpha": "0", "clip": "false",
              "resizeChildren": "true"})
    if extra:
        m.update(extra)
    m["children"] = children
    return {kind: m}


def image_group(mask):
    child = image(mask)
    inner = child["Image"]
    return group("ImageGroup", [child], {"stretch": inner["stretch"], "maskType": inner["maskType"],
                                         "source": inner["source"]})


def frame(k):
    random.seed(100 + k)
    for key in list(counters):
        counters[key] = 0
    canvas_children = []
    canvas_children += [sketch("Sketch", 60 + 5 * k) for _ in range(8)]
    canvas_children += [sketch("SketchFill") for _ in range(3)]
    canvas_children += [sketch("SketchArrow") for _ in range(3)]
    canvas_children += [line("Line") for _ in range(3)] + [line("Arrow") for _ in range(3)]
    canvas_children += [box("Rectangle") for _ in range(3)] + [box("Circle") for _ in range(3)]
    canvas_children.append(text('Hello "kest" \u00e9t\u00e9 \\ back-slash\nsecond line \U0001F600'))
    canvas_children.append(text("Frame " + str(k)))
    canvas_children += [image_group("Circle"), image_group("Lasso")]
    canvas_children.append(group("SketchGroup", [sketch("Sketch", 30) for _ in range(4)]))
    canvas_children.append(group("GradientGroup", [box("Rectangle")],
                                 {"backgroundColor": "0x3366FF", "backgroundAlpha": "1",
                                  "backgroundColor2": "0xFFFFFF", "backgroundAlpha2": "0"}))
    nested = group("Group", [sketch("Sketch", 20), group("Group", [line("Arrow"), box("Circle"),
                                                                   group("Group", [text("deep")])])])
    canvas_children.append(nested)
    canvas_children.append({"Shape": {"name": "Star", "id": "Star" + str(k), "width": "150", "height": "150",
                                      "left": "1e-7", "top": "123456789.123", "visible": "true",
                                      "children": [sketch("SketchFill", 10)]}})
    canvas = {"id": "Canvas", "width": "600", "height": "600", "left": "0", "top": "0",
              "groupBackgroundColor": "0xFFFFFF", "groupBackgroundAlpha": "0", "visible": "true",
              "clip": "false", "resizeChildren": "true", "children": canvas_children}
    template = image_group("Rectangle")
    template["ImageGroup"]["id"] = "Template"
    base_group = {"id": "Base", "width": "600", "height": "600", "groupBackgroundColor": "0xFFFFFF",
                  "groupBackgroundAlpha": "1", "visible": "true", "clip": "false", "resizeChildren": "true",
                  "children": [template, {"Group": canvas}]}
    shell = {"id": "Shell", "width": "750", "height": "962.5", "left": "0", "top": "0",
             "groupBackgroundColor": "0xf0f0f0", "groupBackgroundAlpha": "1", "visible": "true",
             "clip": "true", "resizeChildren": "true", "children": [{"Group": base_group}]}
    return {"Group": shell}


for k in (1, 2, 3):
    with open(f"kest_frame{k}.json", "w", encoding="utf-8") as out:
        out.write(json.dumps(frame(k), ensure_ascii=False, separators=(",", ":")))
