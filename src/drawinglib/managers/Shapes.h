#pragma once

#include "applib/managers/Manager.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace kestro {

class ShapeComponent;

// The premade shapes: their documents as they came from the server, by shape
// name, and the building of new Shape components from them.
class Shapes : public Manager {
public:
    using Callback = std::function<void(const std::shared_ptr<ShapeComponent> &shape)>;

    static inline const QString GET_OPERATION = QStringLiteral("getShape");

    Shapes();
    ~Shapes() override;
    static Shapes &Instance() { return CreateInstance<Shapes>(); }

    // A new shape of that name, neither drawn nor placed: built before this
    // returns when the document is held, else once the service's "getShape"
    // answers. A fetch that fails (no text, text that is not a shape document,
    // no such operation) is logged and builds nothing: the callback is not
    // called and nothing is held, so a later load asks again.
    void loadShape(const QString &name, const Callback &callback);
    // The same, for callers across module boundaries: the callback gets the shape as an object.
    void loadShape(const QString &name, const Value &callback);

    // The held document as JSON text; a null text when none is held.
    QString getShape(const QString &name) const;
    // Holds a parsed document under the name.
    void setShape(const QString &name, const Value &document);
    const QHash<QString, Value> &getShapes() const { return _shapes; }

    // A new shape from a parsed document: its records registered in the
    // catalogue, its tree built, its descendants given fresh ids. Null (and
    // logged) when the document is not a shape document.
    static std::shared_ptr<ShapeComponent> buildShape(const Value &document);
    // Whether the parsed value has the members a shape is built from.
    static bool isShapeDocument(const Value &document);

private:
    void onResult(const QString &name, const Value &result, const Callback &callback);

    QHash<QString, Value> _shapes;
    Lifetime _lifetime;
};

} // namespace kestro
