/*
 * Turns the command line into a ServerSettings, a data directory and a port, then runs a
 * KestroServer until the event loop ends. Every value is checked before the server object is made,
 * so a rejected option leaves the data directory untouched. The order after that is fixed: open
 * the data, bind the port, print the address, enter the loop. The checks here return 2 for a bad
 * option value, and 1 when opening or listening fails.
 */
#include "KestroServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>

namespace {

void quitOnSignal(int)
{
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Name and version must be set before parser.process, which prints them for --help and
    // --version and then exits by itself.
    QCoreApplication::setApplicationName(QStringLiteral("kestro-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local Kestro server: the app's REST API on 127.0.0.1."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."), QStringLiteral("port"),
                                  QStringLiteral("3000"));
    const QCommandLineOption data(QStringList{QStringLiteral("d"), QStringLiteral("data")},
                                  QStringLiteral("Data directory (database and files)."), QStringLiteral("dir"));
    const QCommandLineOption newest(QStringLiteral("newest-version"),
                                    QStringLiteral("The newest app version the server announces (default: its own, "
                                                   "which gates no app of this build)."),
                                    QStringLiteral("version"));
    const QCommandLineOption store(QStringLiteral("store-url"),
                                   QStringLiteral("The store address announced with the newest version (default: none)."),
                                   QStringLiteral("address"));
    const QCommandLineOption failFrame(
        QStringLiteral("fail-frame-upload"),
        QStringLiteral("Development only: answer 500 to the Nth frame picture upload of this run (counted from 1) "
                       "and store nothing of it (default: off)."),
        QStringLiteral("N"));
    parser.addOption(port);
    parser.addOption(data);
    parser.addOption(newest);
    parser.addOption(store);
    parser.addOption(failFrame);
    parser.process(app);

    if (!parser.isSet(data)) {
        std::fprintf(stderr, "kestro-server: --data DIR is needed\n");
        return 2;
    }
    bool ok = false;
    const uint wanted = parser.value(port).toUInt(&ok);
    // The upper bound matters because the value is narrowed to quint16 further down: 65536 would
    // wrap to 0 and quietly pick a free port. Text such as "abc" or "-1" already fails in toUInt.
    if (!ok || wanted > 65535) {
        std::fprintf(stderr, "kestro-server: the port must be a number from 0 to 65535\n");
        return 2;
    }

    kestro::ServerSettings settings;
    settings.newestVersion = parser.value(newest);
    settings.storeURL = parser.value(store);
    static const QRegularExpression versionText(QStringLiteral("^[0-9A-Za-z.+-]{1,32}$"));
    // Checked only when the option is given, so the empty default passes while an explicit empty
    // value is refused.
    if (parser.isSet(newest) && !versionText.match(settings.newestVersion).hasMatch()) {
        std::fprintf(stderr, "kestro-server: the newest version is a short text such as 1.4.0\n");
        return 2;
    }
    if (parser.isSet(failFrame)) {
        const qint64 n = parser.value(failFrame).toLongLong(&ok);
        // Uploads are counted from 1, so 0 is refused; without the option the setting keeps its
        // own default.
        if (!ok || n < 1) {
            std::fprintf(stderr, "kestro-server: --fail-frame-upload takes a number from 1 up\n");
            return 2;
        }
        settings.failFrameUpload = n;
    }
    kestro::KestroServer server(settings);
    QString error;
    if (!server.open(parser.value(data), &error)) {
        std::fprintf(stderr, "kestro-server: %s\n", qPrintable(error));
        return 1;
    }
    // The cast loses nothing, as wanted was checked above; a result of 0 means that no port was
    // bound.
    const quint16 bound = server.start(quint16(wanted));
    if (!bound) {
        std::fprintf(stderr, "kestro-server: cannot listen on 127.0.0.1:%u\n", wanted);
        return 1;
    }
    std::printf("kestro-server listening on %s\n", qPrintable(server.apiURL()));
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for this line
    // would not see it while the loop runs.
    std::fflush(stdout);

    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    return app.exec();
}
