/*
 * Tests saving bytes into the Pictures or Videos folder under a cleaned file name, and putting
 * text on the system clipboard. The save tests look up the target folder themselves, remove
 * leftovers of the expected names, call add() and read the files back. Paths they create go into a
 * shared list, which cleanup() empties after each test function or data row.
 */
#include "platform/clipboard/QtSystemClipboard.h"
#include "platform/media/DesktopCameraRoll.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

using namespace kestro;

// The desktop's stand-ins for sharing a render: the camera roll (the user's
// Pictures and Videos folders) and the system clipboard.
class TestShareStandIns : public QObject {
    Q_OBJECT
    QStringList written;

private Q_SLOTS:
    // Set once, before a test asks QStandardPaths for a folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // QtTest also calls this after a failed check, so files already listed are removed then too.
    void cleanup()
    {
        for (const QString &path : written)
            QFile::remove(path);
        written.clear();
    }

    void savesIntoTheKindsFolder_data();
    void savesIntoTheKindsFolder();
    void neverReplacesAFile();
    void nothingToSaveSavesNothing();
    void clipboardHoldsTheLink();
};

void TestShareStandIns::savesIntoTheKindsFolder_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("gif") << false << "kest-ab12" << "gif" << "kest-ab12.gif";
    QTest::newRow("poster") << false << "kest-ab12" << "png" << "kest-ab12.png";
    QTest::newRow("video") << true << "kest-ab12" << "mp4" << "kest-ab12.mp4";
    // Dots and slashes are dropped, so the name cannot lead out of the folder:
    // "../../.config/autostart/x" becomes "configautostartx".
    QTest::newRow("a path in the name") << false << "../../.config/autostart/x" << "gif" << "configautostartx.gif";
    // With dots and slashes gone nothing remains, and the name falls back to "kest".
    QTest::newRow("nothing safe left") << false << "../." << "gif" << "kest.gif";
    // The extension is cleaned in the same way: "g/../if" becomes "gif".
    QTest::newRow("odd extension") << false << "kest" << "g/../if" << "kest.gif";
}

void TestShareStandIns::savesIntoTheKindsFolder()
{
    QFETCH(bool, video);
    QFETCH(QString, baseName);
    QFETCH(QString, extension);
    QFETCH(QString, fileName);
    DesktopCameraRoll roll;
    QVERIFY(roll.canAddPictures());
    const CameraRoll::Kind kind = video ? CameraRoll::Kind::Video : CameraRoll::Kind::Picture;
    const QString folder = QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation
                                                                  : QStandardPaths::PicturesLocation);
    // A leftover file of this name would make add() choose a different one.
    QFile::remove(QDir(folder).filePath(fileName));
    const QString path = roll.add(kind, "bytes", baseName, extension);
    // Listed before the comparison, so that cleanup() finds the file even if the check fails.
    written << path;
    QCOMPARE(path, QDir(folder).absoluteFilePath(fileName));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("bytes"));
}

void TestShareStandIns::neverReplacesAFile()
{
    DesktopCameraRoll roll;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Both names must be free, since the second save is expected to take the suffix -2.
    for (const QString &name : {QStringLiteral("kest-same.gif"), QStringLiteral("kest-same-2.gif")})
        QFile::remove(QDir(folder).filePath(name));
    const QString first = roll.add(CameraRoll::Kind::Picture, "one", "kest-same", "gif");
    const QString second = roll.add(CameraRoll::Kind::Picture, "two", "kest-same", "gif");
    written << first << second;
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("kest-same-2.gif"));
    QFile a(first), b(second);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The first file must still hold its own bytes after the second save.
    QCOMPARE(a.readAll(), QByteArray("one"));
    QCOMPARE(b.readAll(), QByteArray("two"));
}

void TestShareStandIns::nothingToSaveSavesNothing()
{
    DesktopCameraRoll roll;
    // Empty data gives an empty path in place of a file name.
    QVERIFY(roll.add(CameraRoll::Kind::Picture, QByteArray(), "kest", "gif").isEmpty());
}

void TestShareStandIns::clipboardHoldsTheLink()
{
    QtSystemClipboard clipboard;
    clipboard.setText(QStringLiteral("http://127.0.0.1:3000/r/ab12"));
    QCOMPARE(clipboard.text(), QStringLiteral("http://127.0.0.1:3000/r/ab12"));
}

// The clipboard needs a GUI application object, which the guiless main would not create.
QTEST_MAIN(TestShareStandIns)
#include "tst_sharestandins.moc"
