#pragma once

#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "platform/facebook/WebDialogFacebookClient.h"
#include "platform/invocation/InvocationHub.h"
#include "support/FakeUrlOpener.h"

#include <memory>

namespace kestro::fuzz {

// The sign-in as the desktop app runs it, with nothing leaving the process:
// the web-dialog Facebook client, a hub for the addresses the app is opened
// with, and an opener that only records. Call after FuzzEnvironment::beginInput.
inline InvocationHub &installSignIn()
{
    UrlOpener::install(std::make_unique<FakeUrlOpener>());
    auto &hub = static_cast<InvocationHub &>(Invocation::install(std::make_unique<InvocationHub>()));
    FacebookClient::install(std::make_unique<WebDialogFacebookClient>());
    Configuration &configuration = Configuration::Instance();
    configuration.setProperty(QStringLiteral("ServiceURL"), QStringLiteral("https://api.kestro.test/api"));
    configuration.setProperty(QStringLiteral("FacebookAppID"), QStringLiteral("123"));
    configuration.setProperty(QStringLiteral("FacebookPermissions"), QStringLiteral("email,user_friends"));
    return hub;
}

// Removes what installSignIn put in place before the managers go, so that no
// listener of one input hears the next. Call before FuzzEnvironment::endInput.
inline void removeSignIn()
{
    FacebookClient::install(std::make_unique<WebDialogFacebookClient>());
    Manager::destroyAll();
    Invocation::install(std::make_unique<InvocationHub>());
}

} // namespace kestro::fuzz
