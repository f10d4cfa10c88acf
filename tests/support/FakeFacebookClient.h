#pragma once

#include "platform/facebook/FacebookClient.h"

#include <QStringList>

#include <vector>

namespace kestro {

// Records what was asked of the Facebook client; the test answers each call
// when it chooses (or at once, with autoStart).
class FakeFacebookClient : public FacebookClient {
public:
    struct StartCall {
        QString appId;
        QString token;
        QStringList successUrls;
        Answer answer;
    };
    struct LoginCall {
        QStringList permissions;
        Answer answer;
    };

    void start(const QString &appId, const QString &accessToken, const QStringList &loginSuccessUrls,
               Answer answer) override
    {
        starts.push_back({appId, accessToken, loginSuccessUrls, std::move(answer)});
    }
    void login(const QStringList &permissions, Answer answer) override
    {
        logins.push_back({permissions, std::move(answer)});
    }
    void logout(const QUrl &nextUrl, std::function<void()> done) override
    {
        logouts << nextUrl;
        if (done)
            done();
    }

    std::vector<StartCall> starts;
    std::vector<LoginCall> logins;
    QList<QUrl> logouts;
};

} // namespace kestro
