#pragma once

#include "applib/application/views/forms/Form.h"

#include <QString>

#include <memory>

namespace kestro {

class Component;
class EditorController;
class Group;

// A round translucent panel with a sample of the kind the sketch tool draws
// next, drawn with that kind's current defaults at the canvas's zoom, shown
// while the user drags a property control over those defaults. Its owner
// sizes and places it and adds it to a view's form stack; it keeps the first
// place it is given, so the stack's slides leave it where its owner put it.
class PropertyPreviewForm : public Form {
public:
    static constexpr double DISC_ALPHA = 0.7;
    static constexpr double FADE_STEP = 0.4;

    PropertyPreviewForm(EditorController *controller, const QString &kind);
    ~PropertyPreviewForm() override;

    void buildView() override;
    void dispose() override;
    // Kept and applied while no place other than 0 was kept; ignored after.
    void setX(double x) override;
    // The kind's current defaults on the sample, drawn again; nothing before the build.
    void redraw();

    const QString &componentName() const { return _componentName; }
    double originalX() const { return _originalX; }
    const std::shared_ptr<Group> &group() const { return _group; }
    const std::shared_ptr<Component> &previewComponent() const { return _previewComponent; }
    UIComponent *container() const { return _container.get(); }

protected:
    virtual void buildComponent();

    QString _componentName;
    std::shared_ptr<UIComponent> _container;
    std::shared_ptr<Group> _group;
    std::shared_ptr<Component> _previewComponent;
    double _originalX = 0;

private:
    double zoom() const;
};

} // namespace kestro
