#pragma once

#include "platform/Clock.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kestro {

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
};

} // namespace kestro
