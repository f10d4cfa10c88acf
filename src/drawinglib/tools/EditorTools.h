#pragma once

#include <QString>

#include <memory>

namespace kestro {

class IToolHost;
class Tool;

// Makes the editor's tools by name ("SelectorTool", "SketchTool",
// "GroupTool", "TextTool"); another name gives a plain tool of that name.
class EditorTools {
public:
    static std::shared_ptr<Tool> make(std::weak_ptr<IToolHost> controller, const QString &name);
};

} // namespace kestro
