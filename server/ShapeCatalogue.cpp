/*
 * Keeps the premade shapes as constant tables and writes a shape's JSON document when it is asked
 * for. documentOf() builds the frame and the colour property, partsJson() joins the parts, and
 * partJson() writes one part, calling partsJson() again for a group's children. One counter is
 * passed by reference through that recursion, so part ids are unique within a document. Table
 * strings are pasted in without escaping, so they must not contain quotes or backslashes.
 */
#include "ShapeCatalogue.h"

#include <QJsonArray>

#include <iterator>

namespace kestro {

namespace {

struct Part {
    const char *kind; // "Rectangle", "Circle" or "Group"
    // Measured from the upper left corner of the shape or group that holds the part. The face in
    // GUY_HEAD has its centre at 22 + 56 / 2 = 50, the middle of the 100 wide group.
    int left, top, width, height;
    const char *line; // line colour
    const char *fill; // fill colour; none: no fill
    int componentID; // parts of one componentID share the shape's colour property
    // A group's parts, in its own units.
    const Part *children = nullptr;
    // Has to match the array behind children, as the pointer carries no length; std::size() in the
    // table keeps the two in step.
    size_t childCount = 0;
};

// parts only views its elements. The array behind it lives as long as SHAPES because it is written
// inside the same braces; a Shape built from a function's temporary list would be left pointing at
// dead memory. The list must not be empty, since documentOf() reads its first part.
struct Shape {
    const char *name;
    int width, height;
    std::initializer_list<Part> parts;
};

// clang-format off
// The guy's head: a group as wide as the guy, the face in its middle, so that
// what is drawn in the head's own units from its centre lands on the face.
const Part GUY_HEAD[] = {
    {"Circle", 22, 0, 56, 56, "0x8d5524", "0xf1c27d", 6},
    {"Circle", 36, 18, 8, 8, "0x222222", "0x222222", 7},
    {"Circle", 56, 18, 8, 8, "0x222222", "0x222222", 7},
};

// The first part of each shape has componentID 1 and a fill, because documentOf() offers that fill
// as the default of the property bound to componentID 1. Other parts with componentID 1 in the
// same shape use the same fill, so the default matches them all. Names must be unique, as
// document() returns the first match. Later parts lie over earlier ones: in Target the white
// circle, centred at 25 + 50 / 2 = 50, covers the middle of the red one.
const Shape SHAPES[] = {
    // Bottom to top: the body, the head (a group), the left arm, the right
    // arm, the legs. Each arm hangs from its shoulder at its own origin, so a
    // turn of the right arm swings it up and out.
    {"guy", 100, 160,
     {{"Rectangle", 32, 56, 36, 56, "0x1f4e79", "0x2e75b6", 1},
      {"Group", 0, 0, 100, 56, nullptr, nullptr, 5, GUY_HEAD, std::size(GUY_HEAD)},
      {"Rectangle", 22, 58, 10, 42, "0x1f4e79", "0x2e75b6", 1},
      {"Rectangle", 68, 58, 10, 42, "0x1f4e79", "0x2e75b6", 1},
      {"Rectangle", 36, 112, 12, 48, "0x333333", "0x555555", 2},
      {"Rectangle", 52, 112, 12, 48, "0x333333", "0x555555", 2}}},
    {"Blocks", 100, 100,
     {{"Rectangle", 0, 0, 60, 60, "0x12af31", "0x12af31", 1},
      {"Rectangle", 40, 40, 60, 60, "0xff8800", "0xff8800", 2}}},
    {"Target", 100, 100,
     {{"Circle", 0, 0, 100, 100, "0xd02020", "0xd02020", 1},
      {"Circle", 25, 25, 50, 50, "0xd02020", "0xffffff", 2}}},
    {"Snowman", 100, 150,
     {{"Circle", 20, 0, 60, 60, "0x555555", "0xeeeeee", 1},
      {"Circle", 0, 50, 100, 100, "0x555555", "0xeeeeee", 1},
      {"Rectangle", 40, 25, 20, 6, "0xff8800", "0xff8800", 2}}},
    {"House", 100, 100,
     {{"Rectangle", 10, 30, 80, 70, "0x7a4a1e", "0xf2d7a0", 1},
      {"Rectangle", 0, 10, 100, 20, "0x9b1b1b", "0xc0392b", 2},
      {"Rectangle", 42, 62, 16, 38, "0x5a3310", "0x8b5a2b", 3},
      {"Rectangle", 20, 42, 14, 14, "0x2c3e50", "0x9fd3f0", 3},
      {"Rectangle", 66, 42, 14, 14, "0x2c3e50", "0x9fd3f0", 3}}},
    {"TrafficLight", 50, 120,
     {{"Rectangle", 0, 0, 50, 120, "0x222222", "0x333333", 1},
      {"Circle", 10, 8, 30, 30, "0x111111", "0xe74c3c", 2},
      {"Circle", 10, 45, 30, 30, "0x111111", "0xf1c40f", 3},
      {"Circle", 10, 82, 30, 30, "0x111111", "0x2ecc71", 4}}},
    {"Flower", 100, 100,
     {{"Circle", 30, 0, 40, 40, "0xc2185b", "0xf06292", 1},
      {"Circle", 60, 30, 40, 40, "0xc2185b", "0xf06292", 1},
      {"Circle", 30, 60, 40, 40, "0xc2185b", "0xf06292", 1},
      {"Circle", 0, 30, 40, 40, "0xc2185b", "0xf06292", 1},
      {"Circle", 35, 35, 30, 30, "0xe6a100", "0xffd54f", 2}}},
    {"Face", 100, 100,
     {{"Circle", 0, 0, 100, 100, "0xd4a017", "0xffe066", 1},
      {"Circle", 25, 28, 14, 14, "0x222222", "0x222222", 2},
      {"Circle", 61, 28, 14, 14, "0x222222", "0x222222", 2},
      {"Rectangle", 30, 65, 40, 8, "0x222222", "0x222222", 2}}},
    {"Car", 120, 70,
     {{"Rectangle", 0, 25, 120, 30, "0x1a5276", "0x2e86c1", 1},
      {"Rectangle", 25, 5, 60, 22, "0x1a5276", "0xaed6f1", 2},
      {"Circle", 12, 45, 26, 26, "0x111111", "0x333333", 3},
      {"Circle", 82, 45, 26, 26, "0x111111", "0x333333", 3}}},
    {"Tree", 100, 130,
     {{"Rectangle", 40, 80, 20, 50, "0x5d3a1a", "0x8b5a2b", 1},
      {"Circle", 0, 20, 60, 60, "0x1e8449", "0x27ae60", 2},
      {"Circle", 40, 20, 60, 60, "0x1e8449", "0x27ae60", 2},
      {"Circle", 20, 0, 60, 60, "0x1e8449", "0x2ecc71", 2}}},
    {"Cloud", 120, 70,
     {{"Circle", 0, 25, 45, 45, "0x90a4ae", "0xffffff", 1},
      {"Circle", 25, 0, 60, 60, "0x90a4ae", "0xffffff", 1},
      {"Circle", 70, 20, 50, 50, "0x90a4ae", "0xffffff", 1},
      {"Rectangle", 22, 45, 75, 25, "0xffffff", "0xffffff", 1}}},
    {"Sun", 100, 100,
     {{"Rectangle", 45, 0, 10, 100, "0xf39c12", "0xf39c12", 1},
      {"Rectangle", 0, 45, 100, 10, "0xf39c12", "0xf39c12", 1},
      {"Circle", 20, 20, 60, 60, "0xe67e22", "0xf1c40f", 2}}},
    {"Robot", 100, 130,
     {{"Rectangle", 25, 0, 50, 40, "0x566573", "0xaab7b8", 1},
      {"Circle", 33, 12, 12, 12, "0x1b2631", "0x3498db", 2},
      {"Circle", 55, 12, 12, 12, "0x1b2631", "0x3498db", 2},
      {"Rectangle", 15, 45, 70, 55, "0x566573", "0xaab7b8", 1},
      {"Rectangle", 0, 50, 12, 40, "0x566573", "0x839192", 3},
      {"Rectangle", 88, 50, 12, 40, "0x566573", "0x839192", 3},
      {"Rectangle", 25, 102, 18, 28, "0x566573", "0x839192", 3},
      {"Rectangle", 57, 102, 18, 28, "0x566573", "0x839192", 3}}},
};
// clang-format on

QByteArray partsJson(const Part *parts, size_t count, int &index);

// The counter rises before any children are written, so a group is numbered ahead of its contents.
// The guy gives Rectangle1, Group2, Circle3, Circle4, Circle5, Rectangle6 and so on. Numbers go
// out as quoted strings.
QByteArray partJson(const Part &part, int &index)
{
    const QByteArray kind = part.kind;
    QByteArray out = "{\"" + kind + "\":{\"id\":\"" + kind + QByteArray::number(++index) + "\",\"componentID\":\"" +
                     QByteArray::number(part.componentID) + "\",\"left\":\"" + QByteArray::number(part.left) +
                     "\",\"top\":\"" + QByteArray::number(part.top) + "\",\"width\":\"" +
                     QByteArray::number(part.width) + "\",\"height\":\"" + QByteArray::number(part.height) + '"';
    // A null colour drops its whole pair of keys, so the guy's head group carries neither line nor
    // fill of its own.
    if (part.line)
        out += ",\"color\":\"" + QByteArray(part.line) + "\",\"thickness\":\"3\"";
    if (part.fill)
        out += ",\"backgroundColor\":\"" + QByteArray(part.fill) + "\",\"backgroundAlpha\":\"1\"";
    if (part.children)
        out += ",\"children\":[" + partsJson(part.children, part.childCount, index) + ']';
    return out + "}}";
}

// Zero parts give an empty string, which the callers' brackets turn into an empty array.
QByteArray partsJson(const Part *parts, size_t count, int &index)
{
    QByteArray out;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += partJson(parts[i], index);
    }
    return out;
}

QByteArray documentOf(const Shape &shape)
{
    // Counting starts afresh for each document, so a shape yields the same ids every time.
    int index = 0;
    const QByteArray children = partsJson(std::data(shape.parts), shape.parts.size(), index);
    // The shape's one property: the fill of its first parts.
    const QByteArray fill = shape.parts.begin()->fill;
    // The shape itself has componentID 0, and the property reaches componentID 1 only. For Blocks
    // the default is 0x12af31, and a new colour changes the first square while the orange one,
    // with componentID 2, keeps its own.
    return "{\"content\":{\"component\":{\"name\":\"" + QByteArray(shape.name) + "\",\"Shape\":{\"width\":\"" +
           QByteArray::number(shape.width) + "\",\"height\":\"" + QByteArray::number(shape.height) +
           "\",\"componentID\":\"0\",\"children\":[" + children +
           "]}},\"properties\":[{\"name\":\"backgroundColor\",\"description\":\"Colour\",\"type\":\"Color\","
           "\"defaultValue\":\"" +
           fill +
           "\",\"viewable\":\"true\",\"propertyName\":\"backgroundColor\","
           "\"componentIDs\":\"1\"}]}}";
}

} // namespace

QStringList ShapeCatalogue::names()
{
    QStringList out;
    for (const Shape &shape : SHAPES)
        out << QString::fromLatin1(shape.name);
    return out;
}

// An unknown package is answered with 200, no results and a total_count of 0, not with an error.
// There is no paging: package "1" returns all its names in table order.
HttpReply ShapeCatalogue::list(const QString &packageID)
{
    QJsonArray results;
    if (packageID == QLatin1String("1")) {
        for (const QString &name : names())
            results.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("package_id"), 1}});
    }
    return HttpReply::json(
        200, QJsonObject{{QStringLiteral("results"), results}, {QStringLiteral("total_count"), results.size()}});
}

HttpReply ShapeCatalogue::document(const QString &name)
{
    for (const Shape &shape : SHAPES) {
        // The match is exact and case-sensitive: "Blocks" is found, "blocks" ends in the 404.
        if (name == QLatin1String(shape.name)) {
            // Only the body is set here; everything else stays at HttpReply's defaults.
            HttpReply reply;
            reply.body = documentOf(shape);
            return reply;
        }
    }
    return HttpReply::error(404, QStringLiteral("no such shape"));
}

} // namespace kestro
