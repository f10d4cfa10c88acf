#pragma once

#include "ContextBarScreen.h"
#include "drawinglib/views/CanvasFixture.h"

#include "applib/application/views/controls/AppButton.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/tools/Tool.h"

#include <QStringList>

#include <memory>

namespace kestro {

// The canvas fixture's kest (A holding G and G2, then B) with an empty group
// E and a rectangle R added to the Canvas, on the screen above.
struct ContextBarFixture : CanvasFixture {
    // Waits out a rebuild's 25 ms wait and its two slides.
    static constexpr int SLIDE_MS = 600;

    static void fillWithExtras(const std::shared_ptr<Group> &canvas, int frame)
    {
        fillFrame(canvas, frame);
        auto empty = std::make_shared<Group>();
        empty->create();
        empty->setId(QStringLiteral("E"));
        for (const auto &[name, value] : {std::pair{"left", 420.0}, std::pair{"top", 40.0}, std::pair{"width", 120.0},
                                          std::pair{"height", 100.0}, std::pair{"angle", 0.0}})
            empty->getProperties().set(QString::fromLatin1(name), value);
        canvas->addChildComponent(empty);
        canvas->addChildComponent(box(QStringLiteral("R"), 60, 420, 150, 90, 0x7A3AE0));
    }

    void openScreen(int frames = 3, const Fill &fill = &ContextBarFixture::fillWithExtras)
    {
        open<ContextBarScreen>(frames, fill);
        f.clock->advance(SETTLE_MS + SLIDE_MS);
    }

    std::shared_ptr<ContextAppBar> bar() const
    {
        return view ? std::dynamic_pointer_cast<ContextAppBar>(view->contextAppBar()) : nullptr;
    }
    QStringList names() const
    {
        QStringList row;
        if (auto b = bar())
            for (const auto &button : b->buttonGroup())
                row << button->name();
        return row;
    }
    AppButton *button(const QString &name) const { return bar() ? bar()->findButtonByName(name) : nullptr; }
    QPointF centreOf(const DisplayObject &shown) const
    {
        auto *component = dynamic_cast<const UIComponent *>(&shown);
        const double w = component ? component->componentWidth() : shown.width();
        const double h = component ? component->componentHeight() : shown.height();
        return shown.localToGlobal(QPointF(w / 2, h / 2));
    }
    // A tap on the named button of the row, through the stage.
    void tapButton(const QString &name)
    {
        AppButton *pressed = button(name);
        QVERIFY2(pressed, qPrintable(name));
        f.tap(centreOf(*pressed));
    }
    void useTool(const QString &name, const QString &kind = QString())
    {
        if (!kind.isEmpty())
            editor->setCurrentSubToolName(kind);
        editor->setTool(editor->makeTool(name));
    }
    void settle() { f.clock->advance(SLIDE_MS); }

    // How many slides start over the next ms, looking every 5 ms.
    int slidesOver(int ms)
    {
        int slides = 0;
        bool was = bar()->isAnimating();
        for (int t = 0; t < ms; t += 5) {
            f.clock->advance(5);
            const bool now = bar() && bar()->isAnimating();
            if (now && !was)
                ++slides;
            was = now;
        }
        return slides;
    }
};

} // namespace kestro
