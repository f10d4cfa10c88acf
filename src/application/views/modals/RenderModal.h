#pragma once

#include "applib/application/views/modals/Modal.h"

#include <QString>

#include <memory>

namespace kestro {

class MainController;
class MobileList;
class RenderView;

// The modal that hosts the render viewer: the main view opens it over
// everything for one kest and, when given, one render of it (else the kest's
// last one). Under its header lies a list whose one row is the viewer, so
// that a render taller than the screen scrolls. Its title is empty until the
// viewer knows the kest's creator.
class RenderModal : public Modal {
public:
    static inline const QString RENDER_VIEW = QStringLiteral("kestro::RenderView");

    RenderModal(MainController *controller, const QString &storyID, const QString &renderUid = QString(),
                const QString &label = QStringLiteral("Loading..."));
    ~RenderModal() override;

    MainController *main() const;

    void buildView() override;
    void dispose() override;

    // The header's title and the modal's name.
    void setTitle(const QString &title);
    // Lays the list out again after the viewer changed its height.
    void contentResized();

    const QString &storyID() const { return _storyID; }
    const QString &renderUid() const { return _renderUid; }
    const QString &label() const { return _label; }
    MobileList *list() const { return _list.get(); }
    // The viewer, once the list has built it.
    RenderView *renderView() const;

private:
    QString _storyID;
    QString _renderUid;
    QString _label;
    std::shared_ptr<MobileList> _list;
};

} // namespace kestro
