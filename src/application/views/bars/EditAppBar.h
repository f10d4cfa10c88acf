#pragma once

#include "applib/application/views/bars/AppBar.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class EditorController;
class IFramePlayer;
class SelectView;
class ShapeForm;

// The editor screen's top bar: "Menu" and the tool buttons. It switches the
// editor's tool, opens the Menu, Sketch and Media choosers, starts a picture
// import or the shape picker and hands the chosen premade shape on, saves or
// leaves the editor, always shows the active tool, and hides while the kest
// plays. It acts only through the editor and follows its events and its
// player's; an answer that comes after the bar is gone or the editor left is
// dropped.
class EditAppBar : public AppBar {
public:
    static const QStringList TOOL_NAMES;
    static inline const QString MENU = QStringLiteral("Menu");
    // The shape package the picker shows, and its title.
    static inline const QString SHAPE_PACKAGE = QStringLiteral("1");
    static inline const QString SHAPE_TITLE = QStringLiteral("Shapes");
    static inline const QString CONFIRM_TITLE = QStringLiteral("Are You Sure?");
    // The ids of the choosers' entries that other code picks as a tap would.
    static inline const QString SAVE_ENTRY = QStringLiteral("Save");
    static inline const QString SHAPES_ENTRY = QStringLiteral("Shapes");
    static inline const QString FILL_ENTRY = QStringLiteral("SketchFill");

    explicit EditAppBar(EditorController *editor);
    ~EditAppBar() override;

    void buildView() override;
    void dispose() override;
    // With the tapped button, the tap's action; without, a re-sync of the
    // selected look with the active tool.
    void updateButtons(AppButton *button = nullptr) override;

    void showMenuView();
    void showSketchView();
    void showMediaView();
    // "Camera", "Library" or "Shapes".
    void selectMedia(const QString &kind);
    void updateSketchButton();

    std::shared_ptr<EditorController> editor() const { return _editor.lock(); }
    const std::shared_ptr<SelectView> &menuSelectView() const { return _menuSelectView; }
    const std::shared_ptr<SelectView> &sketchSelectView() const { return _sketchSelectView; }
    const std::shared_ptr<SelectView> &mediaSelectView() const { return _mediaSelectView; }
    const std::shared_ptr<SelectView> &confirmSelectView() const { return _confirmSelectView; }
    const std::shared_ptr<ShapeForm> &shapeForm() const { return _shapeForm; }
    // The premade shape being fetched; empty when none is.
    const QString &shapeName() const { return _shapeName; }

private:
    struct Listening {
        std::weak_ptr<EventDispatcher> source;
        EventDispatcher::Token token = 0;
    };

    void buildTools(const QStringList &names);
    std::shared_ptr<AppButton> addBarButton(const QString &name);
    void resync();
    void updateButtonSelection();
    void listen(const std::shared_ptr<EventDispatcher> &source, const QString &type, std::function<void()> reaction);
    void stopListening();
    std::shared_ptr<SelectView> openChooser(const QString &title, const Value &rows, const Value &selected,
                                            void (EditAppBar::*onAnswer)(const QString &));
    void onMenuSelect(const QString &id);
    void onSketchSelect(const QString &id);
    void onMediaSelect(const QString &id);
    void onConfirmSelect(const QString &id);
    void leave();
    void save();
    void switchTool(const QString &toolName);
    void onShapeSelect(const Value &name);

    std::weak_ptr<EditorController> _editor;
    std::shared_ptr<AppButton> _menuButton;
    std::shared_ptr<SelectView> _menuSelectView;
    std::shared_ptr<SelectView> _sketchSelectView;
    std::shared_ptr<SelectView> _mediaSelectView;
    std::shared_ptr<SelectView> _confirmSelectView;
    std::shared_ptr<ShapeForm> _shapeForm;
    EventDispatcher::Token _shapeToken = 0;
    QString _shapeName;
    std::vector<Listening> _subscriptions;
    std::vector<Listening> _chooserAnswers;
    bool _left = false;
    // Ends with the bar: pending answers (a chooser's, a premade shape's) find it gone.
    Lifetime _lifetime;
};

} // namespace kestro
