// The app's reading of the addresses it is opened with (reset links before
// sign-in, kests and renders after), one address a line, each given both as
// text and through the command line's own reading. A link that names a
// target names it with the segments it needs, never empty.

#include "support/FuzzEnvironment.h"

#include "application/models/AppLink.h"
#include "platform/invocation/CommandLineUrls.h"

#include <QStringList>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

KESTRO_FUZZ_INITIALIZE()

namespace {

void read(const QUrl &url)
{
    const AppLink link(url);
    switch (link.target()) {
    case AppLink::Target::Render:
        KESTRO_FUZZ_CHECK(!link.storyID().isEmpty() && !link.renderUid().isEmpty());
        break;
    case AppLink::Target::Story:
        KESTRO_FUZZ_CHECK(!link.storyID().isEmpty() && link.renderUid().isEmpty());
        break;
    case AppLink::Target::None:
        KESTRO_FUZZ_CHECK(link.storyID().isEmpty() && link.renderUid().isEmpty());
        break;
    }
    // Only the app's own scheme is read at all.
    if (url.scheme().compare(QLatin1String("kestro"), Qt::CaseInsensitive) != 0)
        KESTRO_FUZZ_CHECK(link.target() == AppLink::Target::None && link.resetToken().isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList arguments{QStringLiteral("kestro")};
    for (const QByteArray &line : bytes.split('\n')) {
        const QString text = QString::fromUtf8(line);
        read(QUrl(text));
        read(QUrl(text, QUrl::StrictMode));
        arguments << text;
    }
    for (const QUrl &url : CommandLineUrls::fromArguments(arguments))
        read(url);
    FuzzEnvironment::endInput();
    return 0;
}
