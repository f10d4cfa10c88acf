#pragma once

#include "applib/application/models/Model.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace kestro {

class Component;

// One frame of a kest: its 1-based place in the story and the root of its own
// component tree (the "Shell" group), plus the JPEG of the rendered frame
// while it is being uploaded. The map holds the server's fields.
class Frame : public Model {
public:
    Frame() = default;
    explicit Frame(int position) : _position(position) {}
    QString className() const override { return QStringLiteral("kestro::Frame"); }

    const std::vector<std::shared_ptr<Component>> &components() const { return _components; }
    void setComponents(std::vector<std::shared_ptr<Component>> components) { _components = std::move(components); }
    int position() const { return _position; }
    void setPosition(int position) { _position = position; }
    const QByteArray &image() const { return _image; }
    void setImage(const QByteArray &image) { _image = image; }

    // A deep copy of the map, the same position and a copy of each root under
    // the same ids (the flag does not reach the components); no picture bytes.
    std::shared_ptr<Frame> copyFrame(bool asNew = false) const;
    std::shared_ptr<Model> copy(bool asNew = false) const override { return copyFrame(asNew); }

    // "json": the stored text of the frame's tree, one JSON object with a member
    // per root ("<kind>": its object), so a frame of one root is that root's
    // text; other types the empty text.
    QString serialize(const QString &type) const override;
    // "json": replaces the tree by the one the text holds. A text that is not
    // JSON, holds no root, or whose root is not a group fails: the frame keeps
    // its tree and the failure is logged.
    bool build(const Value &data, const QString &type) override;
    bool buildFromJSON(const QString &text);

protected:
    QString generateJSON() const override;
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Frame>(); }

private:
    std::vector<std::shared_ptr<Component>> _components;
    int _position = -1;
    QByteArray _image;
};

} // namespace kestro
