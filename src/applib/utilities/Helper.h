#pragma once

#include "platform/Clock.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <QString>

#include <functional>
#include <optional>

namespace kestro {

class DisplayObject;
class DisplayObjectContainer;
class TextField;

// Static helpers every part uses: the timers that chain delayed and polled
// work, and the text, number, colour and date conversions.
class Helper {
public:
    Helper() = delete;

    using TimerId = Clock::TimerId;

    // Timers run on Clock::instance(). The first test comes one interval after
    // the call. With a bound watch the timer stops silently once its owner is
    // gone. A condition or callback that throws is reported at ERROR by the
    // clock and its timer stops. The id is positive; cancel() it to stop.
    static TimerId sleep(int intervalMs, std::function<void()> callback, Lifetime::Watch watch = {});
    // Calls callback(param) when param is neither null nor undefined, else callback().
    static TimerId sleep(int intervalMs, const Value &callback, const Value &param = Value(), Lifetime::Watch watch = {});
    static TimerId sleep(int intervalMs, const Value &callback, Lifetime::Watch watch);

    static TimerId delay(int intervalMs, std::function<bool()> condition, std::function<void()> completion,
                         Lifetime::Watch watch = {});
    // The condition's truth is read with Value::toBool.
    static TimerId delay(int intervalMs, const Value &condition, const Value &completion, const Value &param = Value(),
                         Lifetime::Watch watch = {});
    static TimerId delay(int intervalMs, const Value &condition, const Value &completion, Lifetime::Watch watch);

    // Stops a timer; finished, cancelled and unknown ids are ignored.
    static void cancel(TimerId id);
    static bool isActive(TimerId id);

    // Values and text.
    static bool toBoolean(const Value &value);
    static double toPrecision(double value, double steps);
    static bool isNullorEmpty(const Value &value);
    static QString trim(const Value &text);
    static QString titleize(const QString &text);
    static QString sanitizeFilename(const QString &name);
    static QString cleanURL(const QString &address);
    static Value merge(const Value &target, const Value &source);
    static Value clone(const Value &value);
    static QString newGUID();
    static QString generateRandomString(int length);
    // Shuffles the list in place (every order equally likely) and returns it.
    static Value randomize(const Value &list);
    // The elements whose named property loosely equals the value. Elements
    // may be records or objects that offer their properties by name.
    static Value findInCollection(const Value &collection, const QString &propertyName, const Value &value);
    static QString printData(const Value &object);

    // Numbers, angles and colours.
    static double toRadians(double degrees);
    static double toDegrees(double radians);
    static double convertToStepUpValue(double value, double minimum, double maximum);
    static double applyStepUpValue(double position, double minimum, double maximum);
    static QString toHex(double n);
    static QString toHex(const Value &n);
    static QString RGBtoHex(double r, double g, double b);
    static int HexToR(const QString &text);
    static int HexToG(const QString &text);
    static int HexToB(const QString &text);
    static QString intToHex(qint64 n);

    // Dates. toDate reads a W3C date-time ("2024-05-01T10:20:30.5+02:00",
    // also the shorter profiles "2024", "2024-05", "2024-05-01") and throws
    // std::invalid_argument on anything else.
    static QDateTime toDate(const QString &text);
    static qint64 getWeeksDifference(const QDateTime &a, const QDateTime &b);
    static qint64 getDaysDifference(const QDateTime &a, const QDateTime &b);
    static qint64 getHoursDifference(const QDateTime &a, const QDateTime &b);
    static qint64 getMinutesDifference(const QDateTime &a, const QDateTime &b);

    // Drawing (HelperDrawing.cpp). Each adds to the object's vector drawing
    // (a Sprite or a Shape) without clearing it, except drawArrow.
    static void drawRect(DisplayObject &object, const QRectF &rectangle, double lineThickness, quint32 lineColor,
                         double lineAlpha = 1, quint32 fillColor = 0xFFFFFF, double fillAlpha = 0);
    static void drawRoundRect(DisplayObject &object, const QRectF &rectangle, quint32 fillColor, double fillAlpha = 1,
                              double corner = 30, double lineAlpha = 0, quint32 lineColor = 0x0FFFFF,
                              double lineThickness = 1);
    static void drawEllipse(DisplayObject &object, const QRectF &rectangle, double lineThickness, quint32 lineColor,
                            double lineAlpha = 1, quint32 fillColor = 0x000000, double fillAlpha = 0);
    static void drawGradient(DisplayObject &object, const QRectF &rectangle, const QVector<quint32> &colors,
                             const QVector<double> &alphas, double angle);
    static void drawGradientBox(DisplayObject &object, double x, double y, double width, double height,
                                const QVector<quint32> &colors, const QVector<double> &alphas,
                                const QVector<int> &stops, double angle);
    static void drawArrow(DisplayObject &object, double x, double y, quint32 color, double alpha, double size,
                          double angle);
    static void drawHorizontalDottedLine(DisplayObject &object, int count, double spacing, double radius,
                                         quint32 color);
    static void drawVerticalDottedLine(DisplayObject &object, int count, double spacing, double radius, quint32 color);

    // Display objects and pictures (HelperDrawing.cpp).
    static DisplayObject &rotateComponent(DisplayObject &object, double angle, std::optional<QPointF> pivot = {});
    static QImage rotateBitmapData(const QImage &data, double angle, bool smoothing = true, quint32 fill = 0x000000);
    static QImage scaleBitmap(const QImage &picture, int width, int height, bool smoothing = true);
    // Throws std::invalid_argument when the width or height is below 1.
    static QImage cropImage(const QImage &data, QPointF origin, double width, double height);
    static QImage renderComponentAsBitmap(DisplayObject &object);
    static QRectF scaleToFit(const QRectF &frame, const QRectF &content);
    static void clearContent(DisplayObjectContainer &container);
    // Takes every alert dialog (a child named "Alert") off the container.
    static void removeAllPopups(DisplayObjectContainer &container);
    static int getTextHeight(const TextField &control, DisplayObjectContainer &container);
    static void bolden(TextField &label, const QString &word, bool highlight, quint32 color, double size = 31);
    static QByteArray bitmapToJPEGByteArray(const QImage &picture);
    static QByteArray bitmapToPNGByteArray(const QImage &picture);
};

} // namespace kestro
