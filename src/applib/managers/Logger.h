#pragma once

#include "Manager.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kestro {

// Keeps every log line in memory with its date and level, and reports the lines
// at or above the minimum level to the debug output and as LogEvents.
class Logger : public Manager {
public:
    enum Level { NONE = 0, DEBUG = 2, INFO = 4, WARN = 6, ERROR = 8, FATAL = 1000 };

    Logger();
    static Logger &Instance() { return CreateInstance<Logger>(); }

    void log(const QString &message, int level = INFO);
    void debug(const QString &message) { log(message, DEBUG); }
    void info(const QString &message) { log(message, INFO); }
    void warn(const QString &message) { log(message, WARN); }
    void error(const QString &message) { log(message, ERROR); }
    void fatal(const QString &message) { log(message, FATAL); }

    QStringList getLogs() const;
    void clear();

    void setMinLevel(int level) { m_minLogLevelVisible = level; }
    int minLevel() const { return m_minLogLevelVisible; }
    void appendLogLevel(bool on) { m_appendLogLevel = on; }
    void appendLogDate(bool on) { m_appendLogDate = on; }
    bool isAppendingLogLevel() const { return m_appendLogLevel; }
    bool isAppendingLogDate() const { return m_appendLogDate; }

    static QString logLevelStr(int level);

    // Texts that must never be written: every kept line has them masked.
    void addSecret(const QString &secret);
    void removeSecret(const QString &secret);

    // Whether lines also go to the process's debug output (off in quiet tests).
    void setEchoToDebugOutput(bool on) { m_echo = on; }

    struct Entry {
        QString message;
        QString date;
        int level;
    };
    const std::vector<Entry> &entries() const { return m_logs; }

private:
    QString format(const Entry &entry) const;
    QString redact(QString message) const;

    std::vector<Entry> m_logs;
    int m_minLogLevelVisible = INFO;
    bool m_appendLogLevel = false;
    bool m_appendLogDate = false;
    bool m_echo = true;
    QStringList m_secrets;
};

} // namespace kestro
