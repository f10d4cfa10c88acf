/*
 * Checks the asset registry, its built-in picture table, the application icon and the packaged
 * font. The asset tests work on the shared Assets instance, so each starts from destroyed managers
 * and registers what it needs itself. Table rows are checked first by key and path, then by
 * rendering, since a registered path alone does not prove that a picture can be drawn.
 */
#include "applib/managers/Assets.h"
#include "applib/application/views/Fonts.h"

#include <QFile>
#include <QIcon>
#include <QFontMetricsF>
#include <QSet>
#include <QtTest>

using namespace kestro;

class TestAssets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so pictures registered by
    // one do not show up in another's size() or lookups.
    void init() { Manager::destroyAll(); }
    void cleanup() { Manager::destroyAll(); }

    void builtInTableHas124KeysOver106Pictures()
    {
        const auto table = Builtins();
        QCOMPARE(int(table.size()), 124);
        QSet<QString> keys, pictures;
        for (const auto &[key, path] : table) {
            // Lookups ignore case, so keys are compared in lower case: two that differ only in
            // case would collapse here and bring the count below 124. Paths are compared as
            // written. 124 keys over 106 paths means 18 keys reuse a picture that another key
            // already has.
            keys.insert(key.toLower());
            pictures.insert(path);
        }
        QCOMPARE(keys.size(), 124);
        QCOMPARE(pictures.size(), 106);
    }

    void everyBuiltInPictureRenders()
    {
        Assets &assets = Assets::Instance();
        assets.addBuiltInPictures();
        // The registry started empty, so the size equals the table: no key was lost or overwritten
        // on the way in.
        QCOMPARE(assets.size(), 124);
        for (const auto &[key, path] : Builtins()) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
            const QImage picture = assets.image(key, QSize(40, 40));
            QVERIFY2(!picture.isNull(), qPrintable(key));
            QCOMPARE(picture.size(), QSize(40, 40));
            // A picture can load, have the right size and still be fully transparent. The scan
            // stops at the first pixel with any opacity.
            bool drawn = false;
            for (int y = 0; y < picture.height() && !drawn; ++y)
                for (int x = 0; x < picture.width() && !drawn; ++x)
                    drawn = qAlpha(picture.pixel(x, y)) > 0;
            QVERIFY2(drawn, qPrintable(key + QStringLiteral(" draws nothing")));
        }
    }

    void lookupIgnoresCase_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("as registered") << "MenuIcon";
        QTest::newRow("lower") << "menuicon";
        QTest::newRow("upper") << "MENUICON";
        QTest::newRow("mixed") << "mEnUiCoN";
    }
    void lookupIgnoresCase()
    {
        QFETCH(QString, key);
        Assets::Instance().addBuiltInPictures();
        const Value found = Assets::Instance().getAsset(key);
        QVERIFY(!found.isNullish());
        // The registry holds the resource path as its value, and every spelling must lead to the
        // same one.
        QCOMPARE(found.toString(), QStringLiteral(":/images/icons/MenuIcon.svg"));
    }

    void sharedKeysShareOnePicture_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sameAs");
        QTest::newRow("poster") << "PosterIcon" << "LibraryIcon";
        QTest::newRow("poster selected") << "PosterSelectedIcon" << "LibrarySelectedIcon";
        QTest::newRow("exit") << "ExitIcon" << "ReturnIcon";
        QTest::newRow("paste selected") << "PasteSelectedIcon" << "CopySelectedIcon";
        QTest::newRow("size") << "SizeIcon" << "ThicknessIcon";
        QTest::newRow("save") << "SaveIcon" << "OkIcon";
        QTest::newRow("new selected") << "NewSelectedIcon" << "AddSelectedIcon";
        QTest::newRow("layers") << "LayerBackIcon" << "LayerForwardIcon";
        QTest::newRow("layers selected") << "LayerFrontSelectedIcon" << "LayerBackwardSelectedIcon";
    }
    void sharedKeysShareOnePicture()
    {
        QFETCH(QString, key);
        QFETCH(QString, sameAs);
        Assets::Instance().addBuiltInPictures();
        // Sharing is judged by the stored path, not by comparing rendered pixels.
        QCOMPARE(Assets::Instance().getAsset(key).toString(), Assets::Instance().getAsset(sameAs).toString());
    }

    void ownPicturesAreDistinct_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("pair twins") << "MenuIcon" << "MenuSelectedIcon";
        QTest::newRow("disabled twin") << "PlayIcon" << "PlayDisabledIcon";
        QTest::newRow("light add") << "AddIcon" << "AddLightIcon";
        QTest::newRow("layer pair") << "LayerBackIcon" << "LayerBackSelectedIcon";
        QTest::newRow("stretch keeps its small s") << "stretchIcon" << "StretchSelectedIcon";
    }
    void ownPicturesAreDistinct()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        Assets::Instance().addBuiltInPictures();
        const Value pa = Assets::Instance().getAsset(a), pb = Assets::Instance().getAsset(b);
        // Presence comes first, so a missing key is reported as such and not as a difference
        // between the two.
        QVERIFY(!pa.isNullish() && !pb.isNullish());
        QVERIFY(pa.toString() != pb.toString());
        // Different paths could still hold the same drawing, so the rendered pixels must differ as
        // well.
        QVERIFY(Assets::Instance().image(a, QSize(32, 32)) != Assets::Instance().image(b, QSize(32, 32)));
    }

    void unknownKeyAndReplacement()
    {
        Assets &assets = Assets::Instance();
        // An unknown key gives an undefined value and a null image.
        QVERIFY(assets.getAsset(QStringLiteral("NoSuchIcon")).isUndefined());
        QVERIFY(assets.image(QStringLiteral("NoSuchIcon")).isNull());

        // A button's file-path registration, replaced through another spelling.
        assets.setAsset(QStringLiteral("FooIcon"), Value("images/splash.png"));
        assets.setAsset(QStringLiteral("FOOICON"), Value("images/background.png"));
        // One entry after two calls shows that the second spelling replaced the first instead of
        // adding a key.
        QCOMPARE(assets.size(), 1);
        QCOMPARE(assets.getAsset(QStringLiteral("fooicon")).toString(), QStringLiteral("images/background.png"));
        // No size is asked for, so the image comes in the file's own size, which shows that the
        // replacement file was loaded.
        QCOMPARE(assets.image(QStringLiteral("FooIcon")).size(), QSize(750, 1314));

        // A missing file yields no picture rather than a blank one.
        assets.setAsset(QStringLiteral("GoneIcon"), Value("images/GoneIcon.png"));
        QVERIFY(assets.image(QStringLiteral("GoneIcon")).isNull());
    }

    // The window and the desktop entry show this icon: packaged, and drawn by
    // the icon engine at the sizes a desktop asks for.
    void appIconRenders()
    {
        const QIcon icon(QStringLiteral(":/packaging/kestro.svg"));
        QVERIFY(!icon.isNull());
        for (int side : {16, 48, 256}) {
            const QImage picture = icon.pixmap(side, side).toImage();
            QCOMPARE(picture.size(), QSize(side, side));
            // The theme green plate, the white pen glyph on it.
            QCOMPARE(picture.pixelColor(side / 2, side / 10).rgb(), QColor(0x12AF31).rgb());
            // Counts pure white only; blended edge pixels do not match. The bound uses
            // whole-number division: more than 5 white pixels at side 16, more than 46 at 48 and
            // more than 1310 at 256.
            int white = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    white += picture.pixelColor(x, y) == QColor(Qt::white);
            QVERIFY(white > side * side / 50);
        }
    }

    void packagedFontLoads()
    {
        QVERIFY(Fonts::load());
        QCOMPARE(Fonts::family(), QStringLiteral("DejaVu Sans"));
        const QFont bold = Fonts::font(30, true);
        QVERIFY(bold.bold());
        QCOMPARE(bold.pixelSize(), 30);
        // A positive width shows that the font can measure real text, beyond reporting the right
        // family name.
        QVERIFY(QFontMetricsF(bold).horizontalAdvance(QStringLiteral("Kestro")) > 0);
    }

private:
    static std::vector<std::pair<QString, QString>> Builtins() { return Assets::builtInPictures(); }
};

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
