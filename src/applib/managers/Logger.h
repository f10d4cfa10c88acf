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

    void setMinLevel(int level) { _minLogLevelVisible = level; }
    int minLevel() const { return _minLogLevelVisible; }
    void appendLogLevel(bool on) { _appendLogLevel = on; }
    void appendLogDate(bool on) { _appendLogDate = on; }
    bool isAppendingLogLevel() const { return _appendLogLevel; }
    bool isAppendingLogDate() const { return _appendLogDate; }

    static QString logLevelStr(int level);

    // Texts that must never be written: every kept line has them masked.
    void addSecret(const QString &secret);
    void removeSecret(const QString &secret);

    // Whether lines also go to the process's debug output (off in quiet tests).
    void setEchoToDebugOutput(bool on) { _echo = on; }

    struct Entry {
        QString message;
        QString date;
        int level;
    };
    const std::vector<Entry> &entries() const { return _logs; }

private:
    QString format(const Entry &entry) const;
    QString redact(QString message) const;

    std::vector<Entry> _logs;
    int _minLogLevelVisible = INFO;
    bool _appendLogLevel = false;
    bool _appendLogDate = false;
    bool _echo = true;
    QStringList _secrets;
};

} // namespace kestro
