#pragma once

#include "platform/urlopen/UrlOpener.h"

#include <QList>
#include <QSet>
#include <QString>

namespace kestro {

// Records the addresses opened; answers canOpen from a set of schemes.
class FakeUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened << url;
        return openResult;
    }
    bool canOpen(const QUrl &url) override
    {
        asked << url;
        return openableSchemes.contains(url.scheme());
    }

    QList<QUrl> opened;
    QList<QUrl> asked;
    QSet<QString> openableSchemes;
    bool openResult = true;
};

} // namespace kestro
