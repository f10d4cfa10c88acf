/*
 * Slows repeated sign-ins per address: failed() counts failures, and from FREE_FAILURES on admit()
 * books each attempt a start time.
 */
#include "SignInThrottle.h"

namespace kestro {

void SignInThrottle::forgetOld(qint64 nowMs)
{
    for (auto it = _entries.begin(); it != _entries.end();) {
        // An entry with a booked start still ahead is kept, however old its last failure.
        if (nowMs - it->lastFailureMs > FORGET_MS && it->nextStartMs <= nowMs)
            it = _entries.erase(it);
        else
            ++it;
    }
}

SignInThrottle::Decision SignInThrottle::admit(const QString &address, qint64 nowMs)
{
    const auto found = _entries.find(address);
    if (found == _entries.end())
        return {};
    if (nowMs - found->lastFailureMs > FORGET_MS && found->nextStartMs <= nowMs) {
        _entries.erase(found);
        return {};
    }
    if (found->failures < FREE_FAILURES)
        return {};
    // Three failures past FREE_FAILURES give 8 times FIRST_SPACING_MS, capped at MAX_SPACING_MS.
    const int doublings = qMin(found->failures - FREE_FAILURES, 16);
    const qint64 spacing = qMin(FIRST_SPACING_MS << doublings, MAX_SPACING_MS);
    const qint64 start = qMax(nowMs, found->nextStartMs);
    // A refused attempt books nothing, so retrying early does not push the next start further
    // away.
    if (start - nowMs > MAX_WAIT_MS)
        return {true, start - nowMs};
    found->nextStartMs = start + spacing;
    return {false, start - nowMs};
}

void SignInThrottle::failed(const QString &address, qint64 nowMs)
{
    if (!_entries.contains(address) && _entries.size() >= MAX_ADDRESSES)
        forgetOld(nowMs);
    if (!_entries.contains(address) && _entries.size() >= MAX_ADDRESSES)
        return; // every slot is in use by an address failing right now
    Entry &entry = _entries[address];
    ++entry.failures;
    entry.lastFailureMs = nowMs;
}

} // namespace kestro
