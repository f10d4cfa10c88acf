#pragma once

#include "ScreenReference.h"

#include "applib/ui/UiFixture.h"

#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Tips.h"
#include "drawinglib/application/views/bars/CropAppBar.h"
#include "drawinglib/application/views/forms/CropAspectRatioForm.h"
#include "drawinglib/application/views/forms/CropForm.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchInputMode.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/storage/StorageDirectory.h"

#include "support/ReferenceImages.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace kestro {

// What a crop form said, in order.
struct CropAnswers {
    QStringList order;
    QImage cut;
    Value value;
    bool status = false;

    void listen(EventDispatcher &form)
    {
        form.addEventListener(FormEvent::SELECT, [this](Event &e) {
            auto &event = static_cast<FormEvent &>(e);
            order << event.type();
            cut = event.selection.toImage();
            value = event.value;
        });
        form.addEventListener(FormEvent::CLOSED, [this](Event &e) {
            order << e.type();
            status = static_cast<FormEvent &>(e).status;
        });
    }
    QString maskType() const { return value.get(QStringLiteral("maskType")).toString(); }
    QList<double> points() const
    {
        QList<double> out;
        const Value list = value.get(QStringLiteral("points"));
        for (int i = 0; i < list.size(); ++i)
            out << list.at(i).toNumber();
        return out;
    }
};

// The app's screen with its settings and pictures, a storage folder of its
// own for the tip marks, and a crop form opened on the root view as the
// editor opens it. Input goes through the stage, gestures as the stage host
// sends them (the Ctrl+wheel pinch lands where the pointer is).
struct CropFormFixture {
    UiFixture f;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<DisplayHostedStage> hosted;
    std::shared_ptr<CropForm> form;
    CropAnswers answers;

    void setUp(double width = 750, double height = 1314, bool tipsSeen = true)
    {
        dir = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(dir->path());
        TouchInputMode::reset();
        f.setUp(width, height);
        hosted = std::make_shared<DisplayHostedStage>(f.stage);
        if (tipsSeen) {
            Tips::Instance().seen(CropForm::USAGE_TIP_ID);
            Tips::Instance().seen(CropAspectRatioForm::USAGE_TIP_ID);
        }
        answers = CropAnswers();
    }
    void tearDown()
    {
        form.reset();
        hosted.reset();
        f.tearDown();
        dir.reset();
        TouchInputMode::reset();
    }

    // Opened as the editor does it, slid in and settled.
    template <typename Form = CropForm>
    std::shared_ptr<Form> open(const QImage &picture, const QString &maskType = QString(),
                               const QString &title = QStringLiteral("Crop Image"))
    {
        auto made = std::make_shared<Form>(f.app.get(), picture, title, maskType);
        form = made;
        answers.listen(*made);
        f.root->addModal(made);
        f.clock->advance(View::MODAL_IN_MS + 10);
        return made;
    }

    // From picture units to the stage.
    QPointF onStage(QPointF picture) const { return form->pictureArea()->localToGlobal(picture); }
    // From the picture's own corner (its box in picture units) to the stage.
    QPointF onPicture(QPointF fromCorner) const { return onStage(form->imageBox().topLeft() + fromCorner); }
    QPointF centreOf(const DisplayObject &object) const
    {
        const QRectF box = object.getBounds(nullptr);
        return box.center();
    }
    void tapButton(const AppButton &button) { f.tap(button.localToGlobal({button.componentWidth() / 2, button.componentHeight() / 2})); }
    void tapOk() { tapButton(*form->okButton()); }
    void chooseTool(const QString &name)
    {
        AppButton *button = form->cropBar()->findButtonByName(name);
        QVERIFY(button);
        tapButton(*button);
    }
    // A pinch as the desktop's Ctrl+wheel sends it: one event at the pointer.
    void pinch(QPointF at, double scale)
    {
        GestureEvent zoom(QString::fromLatin1(GestureEvent::GESTURE_ZOOM), GestureEvent::Phase::All, at);
        zoom.scaleX = zoom.scaleY = scale;
        hosted->gesture(zoom);
    }
    void drag(QPointF from, QPointF to, int steps = 4)
    {
        f.press(from);
        for (int i = 1; i <= steps; ++i)
            f.move(from + (to - from) * (double(i) / steps));
        f.release(to);
    }

    void looksLike(const QString &screenshot, const QString &reference) { compareScreen(f, screenshot, reference); }

    // The tips showing on the form, by their text.
    QStringList tips() const
    {
        QStringList texts;
        if (!form)
            return texts;
        for (const auto &child : form->children())
            if (auto *tip = dynamic_cast<HelperTipForm *>(child.get()); tip && tip->textField() &&
                                                                         tip->container() && tip->container()->visible())
                texts << tip->textField()->text();
        return texts;
    }
};

// A picture whose every pixel tells where it stands: red and green the x and
// y below 256, blue the multiples of 256. A cut's first pixel gives its origin.
inline QImage positionPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256);
    }
    return picture;
}

inline QPoint positionOf(QRgb pixel)
{
    return QPoint(qRed(pixel) + 256 * (qBlue(pixel) / 16), qGreen(pixel) + 256 * (qBlue(pixel) % 16));
}

// Where a cut lies in its source picture, when the source was positionPicture.
inline QRect sourceRectOf(const QImage &cut)
{
    if (cut.isNull())
        return {};
    return QRect(positionOf(cut.pixel(0, 0)), cut.size());
}

// A landscape photograph stand-in: sky, a sun, hills and a house.
inline QImage samplePhoto(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(70, 140, 220));
    sky.setColorAt(0.6, QColor(190, 220, 250));
    p.fillRect(picture.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 60));
    p.drawEllipse(QPointF(width * 0.78, height * 0.22), height * 0.11, height * 0.11);
    p.setBrush(QColor(60, 150, 70));
    p.drawEllipse(QRectF(-width * 0.2, height * 0.55, width * 0.8, height * 0.9));
    p.setBrush(QColor(40, 120, 55));
    p.drawEllipse(QRectF(width * 0.35, height * 0.6, width * 0.9, height * 0.9));
    p.setBrush(QColor(200, 80, 60));
    const QRectF house(width * 0.42, height * 0.5, width * 0.16, height * 0.18);
    p.drawRect(house);
    p.setBrush(QColor(120, 50, 40));
    p.drawPolygon(QPolygonF({house.topLeft() - QPointF(width * 0.02, 0), QPointF(house.center().x(), house.top() - height * 0.1),
                             house.topRight() + QPointF(width * 0.02, 0)}));
    p.end();
    return picture;
}

} // namespace kestro
