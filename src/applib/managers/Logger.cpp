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
        if (Manager::exists<Logger>())
            Logger::Instance().log(message, ERROR);
        else
            qWarning().noquote() << message;
    });
}

void Logger::log(const QString &message, int level)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs());
    m_logs.push_back({redact(message), QLocale().toString(when, QLocale::LongFormat), level});
    const Entry &entry = m_logs.back();
    if (level < m_minLogLevelVisible)
        return;
    if (m_echo)
        qDebug().noquote() << entry.message;
    LogEvent event(format(entry), level);
    dispatchEvent(event);
}

QString Logger::format(const Entry &entry) const
{
    QString line = entry.message;
    if (m_appendLogDate)
        line = entry.date + QStringLiteral(": ") + line;
    if (m_appendLogLevel)
        line = logLevelStr(entry.level) + QStringLiteral(": ") + line;
    return line;
}

QStringList Logger::getLogs() const
{
    QStringList out;
    for (const Entry &entry : m_logs)
        if (entry.level >= m_minLogLevelVisible)
            out << format(entry);
    return out;
}

void Logger::clear()
{
    m_logs.clear();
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
    if (!secret.isEmpty() && !m_secrets.contains(secret))
        m_secrets << secret;
}

void Logger::removeSecret(const QString &secret)
{
    m_secrets.removeAll(secret);
}

QString Logger::redact(QString message) const
{
    for (const QString &secret : m_secrets)
        message.replace(secret, QStringLiteral("[redacted]"));
    return message;
}

} // namespace kestro
