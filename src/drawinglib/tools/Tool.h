#pragma once

#include <QString>

#include <memory>

namespace kestro {

class IEditorView;
class IToolHost;

// Base of the editor's tools. A tool is made anew at every switch and holds
// its editor (the controller, seen through IToolHost) weakly: the controller
// owns the tool, never the reverse.
// activate and deactivate answer whether they changed the state, since the
// controller also calls them on tools that already are in that state.
class Tool {
public:
    static inline const QString SELECTOR_TOOL = QStringLiteral("SelectorTool");
    static inline const QString SKETCH_TOOL = QStringLiteral("SketchTool");
    static inline const QString GROUP_TOOL = QStringLiteral("GroupTool");
    static inline const QString TEXT_TOOL = QStringLiteral("TextTool");

    Tool(std::weak_ptr<IToolHost> controller, QString name);
    virtual ~Tool() = default;

    QString name() const { return _name; }
    bool isActive() const { return _isActive; }

    virtual QString currentSubToolName() const { return QString(); }
    virtual bool activate();
    virtual bool deactivate();
    virtual void selectSubTool(const QString &name);

    std::shared_ptr<IToolHost> editor() const { return _controller.lock(); }
    std::shared_ptr<IEditorView> editorView() const;

protected:
    std::weak_ptr<IToolHost> _controller;
    bool _isActive = false;
    QString _name;
};

using ToolPtr = std::shared_ptr<Tool>;

} // namespace kestro
