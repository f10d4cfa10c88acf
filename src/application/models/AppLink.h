#pragma once

#include <QString>
#include <QUrl>

namespace kestro {

// An address the app was opened with, read as the app's own links: the
// scheme "kestro", then the text after the first "//" split at "/". Until a
// user is signed in only reset/<token> is taken; afterwards only
// stories/<id> and stories/<id>/renders/<uid>. The tests are the literal
// "contains" ones (a rest holding "renders" names a render, else one holding
// "stories" a kest), and a link whose needed segments are missing or empty
// names nothing. Segments are percent-decoded.
class AppLink {
public:
    enum class Target { None, Story, Render };

    explicit AppLink(const QUrl &url);

    // The token of a reset link (the text after the first "/" of the rest,
    // further slashes and all); empty for any other link.
    const QString &resetToken() const { return _resetToken; }
    // What a signed-in app opens: a kest (storyID) or a render (storyID and renderUid).
    Target target() const { return _target; }
    const QString &storyID() const { return _storyID; }
    const QString &renderUid() const { return _renderUid; }

private:
    QString _resetToken;
    Target _target = Target::None;
    QString _storyID;
    QString _renderUid;
};

} // namespace kestro
