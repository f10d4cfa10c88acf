/*
 * Runs the share bar on a fixture root with a fake URL opener and a fake clipboard, so that what a
 * tap opens or copies can be read back. The address tests call the bar's static builders and need
 * no bar on screen. The others get one from bar(), tap its buttons by position, and then look at
 * the fakes, at a dispatched event or at the root's children. install() runs before a bar is
 * tapped, because it sets the two pointers those checks read.
 */
#include "applib/ui/UiFixture.h"

#include "application/views/bars/SocialBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "events/AppEvent.h"
#include "platform/clipboard/FakeSystemClipboard.h"
#include "platform/display/TextField.h"
#include "support/FakeUrlOpener.h"

#include <QUrlQuery>

using namespace kestro;

// The share bar under a render: its addresses, its row on each system, and
// copying the link.
class TestSocialBar : public QObject {
    Q_OBJECT
    UiFixture f;
    // Borrowed, not owned: ownership of both fakes moves into the install calls, and a later
    // install() points these at a new pair with nothing recorded yet.
    FakeUrlOpener *opener = nullptr;
    FakeSystemClipboard *clipboard = nullptr;

    std::shared_ptr<SocialBar> bar(const QString &title = QStringLiteral("Kest by ann"),
                                   const QString &link = QStringLiteral("http://127.0.0.1:3000/r/ab12"))
    {
        auto made = std::make_shared<SocialBar>(f.root, title, link);
        // The width is given before the view is built; the row test derives its button sizes from
        // this same 750.
        made->setWidth(750);
        made->buildView();
        f.root->addChild(made);
        return made;
    }
    void install()
    {
        // The cast holds because the object handed back is the fake just passed in.
        opener = static_cast<FakeUrlOpener *>(&UrlOpener::install(std::make_unique<FakeUrlOpener>()));
        clipboard = static_cast<FakeSystemClipboard *>(&SystemClipboard::install(std::make_unique<FakeSystemClipboard>()));
    }
    // Looks at direct children of the root only, and tells this tip from other helper tips by its
    // text. A comparison adds 1 or 0, so a tip that has left the root no longer counts.
    int copiedTips() const
    {
        int n = 0;
        for (const auto &child : f.root->children())
            if (auto tip = std::dynamic_pointer_cast<HelperTipForm>(child))
                n += tip->textField()->text() == QLatin1String("Copied");
        return n;
    }
    void tap(const DisplayObject *object) { f.tap(object->getBounds(nullptr).center()); }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        install();
    }
    void cleanup() { f.tearDown(); }

    void smsAddress_data();
    void smsAddress();
    void facebookCarriesOneField();
    void tweetCarriesTitleAndLink_data();
    void tweetCarriesTitleAndLink();
    void rowOnEachSystem_data();
    void rowOnEachSystem();
    void buttonsOpenTheirShares();
    void copyLinkTwice();
};

void TestSocialBar::smsAddress_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << "http://127.0.0.1:3000/r/ab12" << "sms://&body=127.0.0.1:3000/r/ab12";
    QTest::newRow("https, whole") << "https://kestro.app/r/ab12" << "sms://&body=https://kestro.app/r/ab12";
    QTest::newRow("only the first http://") << "http://a.example/?next=http://b.example"
                                            << "sms://&body=a.example/?next=http://b.example";
    QTest::newRow("unencoded") << "http://a.example/r/x y&z" << "sms://&body=a.example/r/x y&z";
}

void TestSocialBar::smsAddress()
{
    QFETCH(QString, link);
    QFETCH(QString, address);
    QCOMPARE(SocialBar::smsAddress(link), address);
    const QUrl url = SocialBar::smsURL(link);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("sms"));
    // The same text, in the one form a URL can hold.
    QCOMPARE(url.toString(QUrl::FullyDecoded), QStringLiteral("sms:") + address.mid(6));
}

void TestSocialBar::facebookCarriesOneField()
{
    // The link has an "&" of its own. Left unencoded, "y=2" would become a second field of the
    // sharer's address and the count below would be 2. "/image" goes after the whole link, query
    // included, hence "y=2/image".
    const QUrl url = SocialBar::facebookURL(QStringLiteral("http://127.0.0.1:3000/r/ab12?x=1&y=2"));
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), QStringLiteral("/sharer/sharer.php"));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems().size(), 1);
    QCOMPARE(query.queryItemValue("u", QUrl::FullyDecoded), QStringLiteral("http://127.0.0.1:3000/r/ab12?x=1&y=2/image"));
}

void TestSocialBar::tweetCarriesTitleAndLink_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "Kest by ann";
    QTest::newRow("ampersand and plus") << "Kest by a&b+c";
    // Were the title not encoded, its "&url=evil" would arrive as a separate field ahead of the
    // real link. The checks on the count, the order and the values of the fields rule that out.
    QTest::newRow("blanks and an equals sign") << "Kest by x = y &url=evil";
}

void TestSocialBar::tweetCarriesTitleAndLink()
{
    QFETCH(QString, title);
    const QString link = QStringLiteral("https://kestro.app/r/ab12?q=1&r=2");
    const QUrl url = SocialBar::twitterURL(title, link);
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), QStringLiteral("/intent/tweet"));
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].first, QStringLiteral("text"));
    QCOMPARE(items[0].second, title);
    QCOMPARE(items[1].first, QStringLiteral("url"));
    QCOMPARE(items[1].second, link);
}

void TestSocialBar::rowOnEachSystem_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("iOS") << "iOS" << QStringList{"Sms", "Facebook", "Instagram", "CopyLink"};
    QTest::newRow("Android") << "Android" << QStringList{"Sms", "Facebook", "Twitter", "CopyLink"};
    // Any name here that is not iOS is expected to give the Android row, with Twitter in the place
    // of Instagram.
    QTest::newRow("desktop") << "Qt Linux" << QStringList{"Sms", "Facebook", "Twitter", "CopyLink"};
}

void TestSocialBar::rowOnEachSystem()
{
    QFETCH(QString, manufacturer);
    QFETCH(QStringList, row);
    f.poseAs(manufacturer, QStringLiteral("17"));
    install();
    const auto shown = bar();
    QStringList names;
    // At 750 wide, s = floor(166.67) = 166 and g = ceil((750 - 664) / 5) = 18. Half a gap leads
    // the row, so the buttons start at 9, 193, 377 and 561, and the last one ends at 727.
    const double s = std::floor(750 / 4.5), g = std::ceil((750 - 4 * s) / 5);
    for (int i = 0; i < int(shown->buttons().size()); ++i) {
        const auto &button = shown->buttons()[size_t(i)];
        names << button->name();
        QCOMPARE(button->x(), i * s + g * (i + 0.5));
        QCOMPARE(button->y(), SocialBar::BUTTON_TOP);
        QCOMPARE(button->componentWidth(), s);
        QCOMPARE(button->iconSelectedAssetID(), button->iconAssetID());
    }
    QCOMPARE(names, row);
    QCOMPARE(shown->description()->text(), SocialBar::DESCRIPTION);
    QCOMPARE(shown->componentHeight(), SocialBar::BUTTON_TOP + s + 45 + 75 + 50);
}

void TestSocialBar::buttonsOpenTheirShares()
{
    const QString link = QStringLiteral("http://127.0.0.1:3000/r/ab12");
    const auto shown = bar(QStringLiteral("Kest by a&b"), link);
    // The opener records addresses in the order of the taps, and the list comparison depends on
    // that order. The "&" in the title also checks that the bar hands it on unaltered.
    tap(shown->findButton("Sms"));
    tap(shown->findButton("Facebook"));
    tap(shown->findButton("Twitter"));
    QCOMPARE(opener->opened, (QList<QUrl>{SocialBar::smsURL(link), SocialBar::facebookURL(link),
                                          SocialBar::twitterURL(QStringLiteral("Kest by a&b"), link)}));

    f.poseAs(QStringLiteral("iOS"), QStringLiteral("17"));
    // A new opener starts with an empty list, so the check at the end concerns the Instagram tap
    // alone: it asks for a share through an event and opens no address.
    install();
    const auto onIOS = bar();
    QStringList asked;
    onIOS->addEventListener(AppEvent::SHARE_RENDER, [&](Event &e) { asked << e.as<AppEvent>()->name; });
    tap(onIOS->findButton("Instagram"));
    QCOMPARE(asked, QStringList{"instagram"});
    QVERIFY(opener->opened.isEmpty());
}

void TestSocialBar::copyLinkTwice()
{
    const auto shown = bar();
    tap(shown->findButton("CopyLink"));
    QCOMPARE(clipboard->text(), QStringLiteral("http://127.0.0.1:3000/r/ab12"));
    QCOMPARE(copiedTips(), 1);
    // After 300 ms the first tip is still up, so the second tap has to add another one instead of
    // reusing it. The copied text is the same both times, which is why the number of copies is
    // checked too.
    f.clock->advance(300);
    tap(shown->findButton("CopyLink"));
    QCOMPARE(clipboard->copies, 2);
    QCOMPARE(copiedTips(), 2);
    f.clock->advance(SocialBar::COPIED_MS + 1000);
    QCOMPARE(copiedTips(), 0);
}

QTEST_MAIN(TestSocialBar)
#include "tst_socialbar.moc"
