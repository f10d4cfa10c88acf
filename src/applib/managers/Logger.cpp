/*
 * Keeps a masked copy of each message in _logs and passes those at or above the minimum level to
 * the debug output and to LogEvent listeners. Masking happens before storing, so a secret must be
 * added before the first line that holds it. The level and the format flags are applied on
 * reading, so changing them also alters what getLogs returns for older lines.
 */
#include "Logger.h"

#include "platform/Clock.h"
#include "platform/ErrorReporter.h"
#include "applib/events/LogEvent.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>

namespace kestro {

Logger::Logger()
{
    ErrorReporter::setSink([](const QString &message) {
        // The sink outlives this logger. Without the check, an error reported after destroyAll has
        // unregistered the logger would make a new one through Instance().
        if (Manager::exists<Logger>())
            Logger::Instance().log(message, ERROR);
        else
            qWarning().noquote() << message;
    });
}

void Logger::log(const QString &message, int level)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs());
    _logs.push_back({redact(message), QLocale().toString(when, QLocale::LongFormat), level});
    const Entry &entry = _logs.back();
    // The line is already stored, so it shows up in getLogs once the minimum is lowered.
    if (level < _minLogLevelVisible)
        return;
    if (_echo)
        qDebug().noquote() << entry.message;
    LogEvent event(format(entry), level);
    dispatchEvent(event);
}

QString Logger::format(const Entry &entry) const
{
    QString line = entry.message;
    if (_appendLogDate)
        line = entry.date + QStringLiteral(": ") + line;
    if (_appendLogLevel)
        line = logLevelStr(entry.level) + QStringLiteral(": ") + line;
    return line;
}

QStringList Logger::getLogs() const
{
    QStringList out;
    for (const Entry &entry : _logs)
        if (entry.level >= _minLogLevelVisible)
            out << format(entry);
    return out;
}

void Logger::clear()
{
    _logs.clear();
}

QString Logger::logLevelStr(int level)
{
    switch (level) {
    case DEBUG:
        return QStringLiteral("DEBUG:");
    case INFO:
        return QStringLiteral("INFO:");
    case WARN:
        return QStringLiteral("WARN:");
    case ERROR:
        return QStringLiteral("ERROR:");
    case FATAL:
        return QStringLiteral("FATAL:");
    default:
        return QStringLiteral("NONE");
    }
}

void Logger::addSecret(const QString &secret)
{
    // An empty secret would match at each position, and redact reads its first and last character.
    if (!secret.isEmpty() && !_secrets.contains(secret))
        _secrets << secret;
}

void Logger::removeSecret(const QString &secret)
{
    _secrets.removeAll(secret);
}

namespace {
// Characters that continue a token or word: a secret next to one of them is
// part of some other text, which masking must leave as it is.
bool continuesWord(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-');
}
} // namespace

QString Logger::redact(QString message) const
{
    static const QString mask = QStringLiteral("[redacted]");
    for (const QString &secret : _secrets) {
        // Only an edge that is itself a word character needs a break beside it.
        const bool checkBefore = continuesWord(secret.front());
        const bool checkAfter = continuesWord(secret.back());
        qsizetype from = 0;
        while ((from = message.indexOf(secret, from)) >= 0) {
            const qsizetype end = from + secret.size();
            const bool delimited = (!checkBefore || from == 0 || !continuesWord(message.at(from - 1)))
                                   && (!checkAfter || end == message.size() || !continuesWord(message.at(end)));
            if (delimited) {
                message.replace(from, secret.size(), mask);
                // Goes on behind the mask: with the secret "redacted", searching the mask itself
                // would find it again without end.
                from += mask.size();
            } else {
                // Moves one character only, so an occurrence overlapping this one is still tried.
                ++from;
            }
        }
    }
    return message;
}

} // namespace kestro
