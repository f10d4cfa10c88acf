#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/EventDispatcher.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace kestro {

class ActionButton;
class AppButton;
class TextField;
class View;

// The row of share buttons under a render, with a line of explanation: SMS,
// Facebook, Instagram (iOS) or Twitter (elsewhere), and copying the render's
// link. Every share carries the link (the render's web page); the tweet also
// carries the title. The Instagram share needs the render in the camera roll
// first, which the bar asks of the viewer with "AppShareRender".
class SocialBar : public UIComponent, public IViewable, public IDisposable {
public:
    static constexpr double BUTTON_TOP = 25;
    static constexpr quint32 DESCRIPTION_COLOR = 0xDDDDDD;
    static constexpr double DESCRIPTION_SIZE = 27;
    static constexpr int COPIED_MS = 1000;
    static inline const QString DESCRIPTION =
        QStringLiteral("Share on your favorite social platform above or anywhere by selecting the link.");
    // The share pages, unless the settings FacebookShareURL and TwitterShareURL name others.
    static inline const QString FACEBOOK_SHARE = QStringLiteral("https://www.facebook.com/sharer/sharer.php");
    static inline const QString TWITTER_SHARE = QStringLiteral("https://twitter.com/intent/tweet");

    SocialBar(const std::shared_ptr<View> &parentView, const QString &title, const QString &link);
    ~SocialBar() override;

    void buildView() override;
    void dispose() override;
    std::shared_ptr<AppButton> buildButton(const QString &name);
    // Offered: a wide "Copy Link" button under the bar.
    std::shared_ptr<ActionButton> buildCopyButton();

    // The share addresses. The SMS body is the link as it is, less its first
    // "http://" (what the messaging apps expect). The address travels as
    // "sms:&body=…": a URL cannot hold "sms://&body=…", whose host would be "&body=…".
    static QString smsAddress(const QString &link);
    static QUrl smsURL(const QString &link);
    static QUrl facebookURL(const QString &link);
    static QUrl twitterURL(const QString &title, const QString &link);

    const QString &title() const { return _title; }
    const QString &link() const { return _link; }
    const std::vector<std::shared_ptr<AppButton>> &buttons() const { return _buttons; }
    AppButton *findButton(const QString &name) const;
    TextField *description() const { return _description.get(); }

private:
    void buildSocialButtons();
    void buildDescription();
    void onButton(const QString &name);
    void copyLink();
    void tip(const QString &text);

    std::weak_ptr<View> _parentView;
    QString _title;
    QString _link;
    std::vector<std::shared_ptr<AppButton>> _buttons;
    std::vector<EventDispatcher::Token> _tokens;
    std::shared_ptr<TextField> _description;
    std::shared_ptr<ActionButton> _copyButton;
    EventDispatcher::Token _copyToken = 0;
    quint32 _highlightColor;
};

} // namespace kestro
