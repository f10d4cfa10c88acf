#pragma once

#include "Tool.h"

namespace kestro {

class Text;

// Adds one text in the middle of the edited group at its first activation,
// recorded as one entry, and announces it ("EditorComponentCreate") so that
// the editor screen selects it and opens its text entry.
class TextTool : public Tool {
public:
    explicit TextTool(std::weak_ptr<IToolHost> controller) : Tool(std::move(controller), Tool::TEXT_TOOL) {}

    bool activate() override;
    void addText();
    const std::shared_ptr<Text> &text() const { return _text; }

private:
    std::shared_ptr<Text> _text;
};

} // namespace kestro
