#pragma once

#include "HttpReply.h"

#include <QStringList>

namespace kestro {

// The premade shapes this server offers in package "1": documents of its own
// making in the stored form the app reads (a Shape holding components, and
// the property records that fan a value out to components by componentID).
class ShapeCatalogue {
public:
    static QStringList names();
    // The package's list of shape entries; other packages are empty.
    static HttpReply list(const QString &packageID);
    // One shape's document; 404 for a name not offered.
    static HttpReply document(const QString &name);
};

} // namespace kestro
