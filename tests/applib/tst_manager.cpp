/*
 * Checks the base class that managers are built on: one instance per class, no construction
 * outside Instance(), teardown in reverse order, and event dispatch. The sample classes in the
 * unnamed namespace are minimal managers, and two of them write to teardownOrder from their
 * destructors so that a test can read the order afterwards. Instances live for the whole process,
 * so cleanup() destroys them after each test function and the next one starts with none.
 */
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"

#include <QtTest>

using namespace kestro;

namespace {
class Base : public Manager {
public:
    static Base &Instance() { return CreateInstance<Base>(); }
    int value = 0;
};
class Derived : public Base {
public:
    static Derived &Instance() { return CreateInstance<Derived>(); }
};

QStringList teardownOrder;
class First : public Manager {
public:
    static First &Instance() { return CreateInstance<First>(); }
    ~First() override { teardownOrder << "First"; }
};
class Second : public Manager {
public:
    static Second &Instance() { return CreateInstance<Second>(); }
    Second() { First::Instance(); }
    ~Second() override { teardownOrder << "Second"; }
};
} // namespace

class TestManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Manager::destroyAll(); }
    void oneInstancePerClass();
    void directConstructionFails();
    void teardownInReverseOrder();
    void managersAreEventSources();
};

void TestManager::oneInstancePerClass()
{
    Base &a = Base::Instance();
    a.value = 7;
    QCOMPARE(&Base::Instance(), &a);
    QCOMPARE(Base::Instance().value, 7);
    // Derived gets an object of its own although it inherits from Base; the cast lets the two
    // addresses be compared as the same type.
    QVERIFY(static_cast<Base *>(&Derived::Instance()) != &a);
}

void TestManager::directConstructionFails()
{
    // Before and after the first Instance: a direct construction never succeeds.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Base());
    Base::Instance();
    try {
        Base second;
        QFAIL("constructed a second manager");
    } catch (const std::logic_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("SingletonEnforcer"));
    }
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Derived());
}

void TestManager::teardownInReverseOrder()
{
    teardownOrder.clear();
    Second::Instance(); // creates First while constructing
    Manager::destroyAll();
    // Second used First while it was made, so First must outlive it.
    QCOMPARE(teardownOrder, QStringList({"Second", "First"}));
    QVERIFY(!Manager::exists<First>());
    // Managers can be made again after destroyAll(): this is a new Base, so the 7 another test may
    // have stored is gone and value starts at 0.
    Base &fresh = Base::Instance();
    QCOMPARE(fresh.value, 0);
}

void TestManager::managersAreEventSources()
{
    int calls = 0;
    Base::Instance().addEventListener("Ping", [&](Event &) { ++calls; });
    Base::Instance().dispatchEvent("Ping");
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestManager)
#include "tst_manager.moc"
