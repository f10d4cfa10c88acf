#include "AppLink.h"

#include <QStringList>

namespace kestro {

namespace {

QString decoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

AppLink::AppLink(const QUrl &url)
{
    // Kept encoded until after the split, so an escaped slash (%2F) inside a segment does not
    // count as a separator.
    const QString link = url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const int colon = link.indexOf(QLatin1Char(':'));
    if (colon < 0 || link.left(colon).compare(QLatin1String("kestro"), Qt::CaseInsensitive) != 0)
        return;
    const int slashes = link.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return;
    const QString rest = link.mid(slashes + 2);

    if (rest.contains(QLatin1String("reset"))) {
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            _resetToken = decoded(rest.mid(slash + 1));
    }

    const QStringList segments = rest.split(QLatin1Char('/'));
    const auto segment = [&segments](int i) { return i < segments.size() ? decoded(segments.at(i)) : QString(); };
    if (rest.contains(QLatin1String("renders"))) {
        _storyID = segment(1);
        _renderUid = segment(3);
        if (!_storyID.isEmpty() && !_renderUid.isEmpty())
            _target = Target::Render;
    } else if (rest.contains(QLatin1String("stories"))) {
        _storyID = segment(1);
        if (!_storyID.isEmpty())
            _target = Target::Story;
    }
    // "stories/12/renders" has filled the story but found no uid; clearing keeps half a link from
    // being read.
    if (_target == Target::None) {
        _storyID.clear();
        _renderUid.clear();
    }
}

} // namespace kestro
