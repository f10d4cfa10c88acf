/*
 * Checks the tab menu: which tab a tap selects, what the highlight tab does instead, and how each
 * state is drawn. A helper puts a three-tab menu at the bottom of the screen, and tests tap the
 * tab centres and read the result from the menu, its buttons and their skins. The menu keeps two
 * indexes apart, the one clicked last and the one selected; they differ after a tap on the
 * highlight tab.
 */
#include "UiFixture.h"

#include "applib/application/views/controls/AppMenu.h"
#include "applib/application/views/controls/AppMenuButton.h"
#include "applib/application/views/skins/AppMenuSkin.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"

using namespace kestro;

class TestMenu : public QObject {
    Q_OBJECT
    UiFixture f;

    // Three tabs of 250 across the bottom of the screen.
    std::shared_ptr<AppMenu> menu(bool asText)
    {
        auto m = std::make_shared<AppMenu>();
        // 120 high from y 1194, the menu ends at 1314. The width of 750 shared by three labels
        // gives tabs of 250, which tab() counts on.
        m->setSize(750, 120);
        m->setY(1194);
        m->setStyle(QStringLiteral("asText"), asText ? QStringLiteral("true") : QStringLiteral("false"));
        m->setDataProvider({QStringLiteral("Home"), QStringLiteral("Create"), QStringLiteral("Profile")});
        f.root->addChild(m);
        return m;
    }
    // The centre of a tab: index 2 gives x 125 + 500 = 625, and 1254 is 1194 plus half of 120.
    QPointF tab(int index) const { return {125.0 + 250 * index, 1254}; }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // The highlight tab acts without taking the selection from the tab before it.
    void highlightTabKeepsTheSelection()
    {
        auto m = menu(true);
        m->setHighlightButton(QStringLiteral("Create"));
        // Naming the highlight tab leaves the first item selected.
        QCOMPARE(m->currentSelection(), QStringLiteral("Home"));
        QVERIFY(m->highlightButton() == m->buttons()[1].get());
        QVERIFY(m->buttons()[1]->skin()->drawnHighlightBar());
        QVERIFY(!m->buttons()[0]->skin()->drawnHighlightBar());
        QList<int> clicks;
        m->addEventListener(AppMenu::ITEM_CLICK, [&](Event &) { clicks << m->clickedIndex(); });
        f.tap(tab(2));
        QCOMPARE(m->selectedIndex(), 2);
        QCOMPARE(m->currentSelection(), QStringLiteral("Profile"));
        // The highlight tab sends its click, seen as the 1 in the list below, yet the selected
        // index stays at 2.
        f.tap(tab(1));
        QCOMPARE(m->selectedIndex(), 2);
        QVERIFY(m->buttons()[2]->selected());
        QVERIFY(!m->buttons()[1]->selected());
        QCOMPARE(m->currentSelection(), QStringLiteral("Profile"));
        f.tap(tab(0));
        QCOMPARE(m->selectedIndex(), 0);
        QCOMPARE(clicks, (QList<int>{2, 1, 0}));
        // A label that is not an item changes nothing.
        m->setHighlightButton(QStringLiteral("Settings"));
        QVERIFY(m->highlightButton() == m->buttons()[1].get());
    }

    // Without a highlight tab every tap switches.
    void plainTabsSwitch()
    {
        auto m = menu(true);
        f.tap(tab(1));
        QCOMPARE(m->selectedIndex(), 1);
        QCOMPARE(m->buttons()[1]->name(), QStringLiteral("Create"));
        // The selected tab hides its plain label.
        QVERIFY(!m->buttons()[1]->plainLabel()->visible());
    }

    void tabLooks()
    {
        auto m = menu(true);
        const AppMenuSkin *selected = m->buttons()[0]->skin();
        const AppMenuSkin *other = m->buttons()[1]->skin();
        QCOMPARE(selected->skinName(), QStringLiteral("selectedUpSkin"));
        QCOMPARE(other->skinName(), QStringLiteral("upSkin"));
        QCOMPARE(selected->textLabel()->text(), QStringLiteral("Home"));
        QCOMPARE(selected->textLabel()->defaultTextFormat().color, selected->highlightColor);
        QCOMPARE(other->textLabel()->defaultTextFormat().color, 0xFFFFFFu);
        QCOMPARE(selected->textLabel()->defaultTextFormat().size, 35.0);
        // As icons: the picture named after the label, the selected one for the selected tab.
        auto icons = menu(false);
        // Index 2 is not selected, so its icon has the plain name, the label followed by "Image".
        const AppMenuSkin *iconSkin = icons->buttons()[2]->skin();
        QVERIFY(iconSkin->icon());
        QCOMPARE(iconSkin->icon()->name(), QStringLiteral("ProfileImage"));
        QVERIFY(!iconSkin->textLabel() || !iconSkin->textLabel()->visible());
        // The skin pointer fetched earlier is read again below, so the style change has to reach
        // the existing skin. Under an icon the text is 14 and bold, against 35 when it stands
        // alone.
        icons->setStyle(QStringLiteral("showText"), true);
        QVERIFY(iconSkin->textLabel()->visible());
        QCOMPARE(iconSkin->textLabel()->defaultTextFormat().size, 14.0);
        QVERIFY(iconSkin->textLabel()->defaultTextFormat().bold);
        // A state the look does not know draws nothing.
        AppMenuSkin bare;
        bare.setSize(100, 50);
        bare.setSkinName(QStringLiteral("disabledSkin"));
        bare.draw();
        QVERIFY(bare.graphics().bounds().isEmpty());
    }
};

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
