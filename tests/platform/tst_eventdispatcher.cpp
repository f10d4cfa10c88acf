/*
 * Tests the order in which an event dispatcher calls its listeners, and what happens when
 * listeners change the dispatcher while it is dispatching. Each test builds its own dispatcher,
 * adds lambdas that record into local variables, dispatches by name or with an Event object, and
 * compares the record. Tokens returned by addEventListener() are the handles for removal, and
 * dispatchEvent() reports whether the default action still stands.
 */
#include "platform/EventDispatcher.h"

#include <QtTest>

#include <memory>

using namespace kestro;

class TestEventDispatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void priorityThenOrder();
    void removeByToken();
    void removeDuringDispatch();
    void addDuringDispatch();
    void destroySourceDuringDispatch();
    void stopImmediatePropagation();
    void cancelableDefault();
    void typedEventsCarryFields();
};

void TestEventDispatcher::priorityThenOrder()
{
    EventDispatcher d;
    QStringList order;
    d.addEventListener("Go", [&](Event &) { order << "a0"; });
    d.addEventListener("Go", [&](Event &) { order << "b5"; }, 5);
    d.addEventListener("Go", [&](Event &) { order << "c0"; });
    d.addEventListener("Go", [&](Event &) { order << "d-1"; }, -1);
    d.addEventListener("Go", [&](Event &) { order << "e5"; }, 5);
    d.addEventListener("Other", [&](Event &) { order << "other"; });
    d.dispatchEvent("Go");
    // Higher priority runs first and equal priorities keep the order of adding: 5 gives b and e,
    // the default gives a and c, then -1 gives d.
    QCOMPARE(order, QStringList({"b5", "e5", "a0", "c0", "d-1"}));
    QVERIFY(d.hasEventListener("Other"));
    QVERIFY(!d.hasEventListener("None"));
}

void TestEventDispatcher::removeByToken()
{
    EventDispatcher d;
    int calls = 0;
    const auto token = d.addEventListener("Go", [&](Event &) { ++calls; });
    QVERIFY(d.removeEventListener(token));
    // A token works once; removing it again returns false.
    QVERIFY(!d.removeEventListener(token));
    d.dispatchEvent("Go");
    QCOMPARE(calls, 0);
    QVERIFY(!d.hasEventListener("Go"));
}

void TestEventDispatcher::removeDuringDispatch()
{
    EventDispatcher d;
    QStringList order;
    // Both tokens are declared ahead of the listener because it captures them by reference and
    // reads them only during dispatch, when they have been filled in.
    EventDispatcher::Token second = 0;
    const auto first = std::make_shared<EventDispatcher::Token>();
    *first = d.addEventListener("Go", [&](Event &) {
        order << "first";
        d.removeEventListener(*first); // itself
        d.removeEventListener(second); // one not yet run
    });
    second = d.addEventListener("Go", [&](Event &) { order << "second"; });
    d.addEventListener("Go", [&](Event &) { order << "third"; });
    d.dispatchEvent("Go");
    d.dispatchEvent("Go");
    QCOMPARE(order, QStringList({"first", "third", "third"}));
}

void TestEventDispatcher::addDuringDispatch()
{
    EventDispatcher d;
    int late = 0;
    d.addEventListener("Go", [&](Event &) {
        // Priority 10 would put the new listener ahead of the running one, yet it must not run in
        // this pass. The second dispatch adds another that waits in turn, so the count is 1, not
        // 2.
        d.addEventListener("Go", [&](Event &) { ++late; }, 10);
    });
    d.dispatchEvent("Go");
    QCOMPARE(late, 0); // added listeners wait for the next event
    d.dispatchEvent("Go");
    QCOMPARE(late, 1);
}

void TestEventDispatcher::destroySourceDuringDispatch()
{
    auto d = std::make_unique<EventDispatcher>();
    int after = 0;
    // The listener destroys the dispatcher that is calling it, so dispatchEvent() must not go on
    // to the second listener.
    d->addEventListener("Go", [&](Event &) { d.reset(); });
    d->addEventListener("Go", [&](Event &) { ++after; });
    d->dispatchEvent("Go");
    QVERIFY(!d);
    QCOMPARE(after, 0);
}

void TestEventDispatcher::stopImmediatePropagation()
{
    EventDispatcher d;
    int calls = 0;
    d.addEventListener("Go", [&](Event &e) {
        ++calls;
        e.stopImmediatePropagation();
    });
    d.addEventListener("Go", [&](Event &) { ++calls; });
    d.dispatchEvent("Go");
    QCOMPARE(calls, 1);
}

void TestEventDispatcher::cancelableDefault()
{
    EventDispatcher d;
    d.addEventListener("Go", [](Event &e) { e.preventDefault(); });
    Event plain("Go");
    QVERIFY(d.dispatchEvent(plain)); // not cancelable: nothing to prevent
    // With the cancelable flag set, preventDefault() takes effect and dispatchEvent() returns
    // false.
    Event cancelable("Go", false, true);
    QVERIFY(!d.dispatchEvent(cancelable));
    QCOMPARE(cancelable.target(), &d);
}

namespace {
// Its type name, "Result", must match the name the listener is added under, or the listener is not
// called.
class ResultEvent : public Event {
public:
    ResultEvent() : Event("Result") {}
    int answer = 42;
};
} // namespace

void TestEventDispatcher::typedEventsCarryFields()
{
    EventDispatcher d;
    int got = 0;
    d.addEventListener("Result", [&](Event &e) {
        // as() yields a pointer that is tested before use; had the cast failed, got would stay 0.
        if (auto *r = e.as<ResultEvent>())
            got = r->answer;
    });
    ResultEvent e;
    d.dispatchEvent(e);
    QCOMPARE(got, 42);
}

QTEST_GUILESS_MAIN(TestEventDispatcher)
#include "tst_eventdispatcher.moc"
