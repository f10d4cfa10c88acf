#pragma once

// Header only: the drawing kinds' tests link the drawing library, the rest of
// the test support does not.

#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/VirtualClock.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kestro {

// The start every test case of a drawing kind makes: the managers afresh, a
// virtual clock, a quiet log, the given settings and the packaged property
// catalogue, as the app has them before the first kind is made.
class KindsFixture {
public:
    KindsFixture() = delete;

    // False when the catalogue could not be read.
    static bool setUp(const QList<QPair<QString, QString>> &settings = {})
    {
        Manager::destroyAll();
        Clock::install(std::make_unique<VirtualClock>());
        Logger::Instance().setEchoToDebugOutput(false);
        for (const auto &setting : settings)
            Configuration::Instance().setProperty(setting.first, setting.second);
        return ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    }

    static VirtualClock &clock() { return static_cast<VirtualClock &>(Clock::instance()); }

    static void tearDown() { Manager::destroyAll(); }

    // The packaged drop shadow, which the stroke kinds' drawings are checked against.
    static QList<QPair<QString, QString>> packagedShadow()
    {
        return {{QStringLiteral("ShadowSize"), QStringLiteral("4")}, {QStringLiteral("ShadowAngle"), QStringLiteral("110")}};
    }
};

} // namespace kestro
