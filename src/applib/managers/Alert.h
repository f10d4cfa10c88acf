#pragma once

#include "Manager.h"

#include "platform/Value.h"

#include <QString>

namespace kestro {

// Shows the device's alert dialog (the one installed in AlertDialog). Holds no state.
class Alert : public Manager {
public:
    Alert() = default;
    static Alert &Instance() { return CreateInstance<Alert>(); }

    // An empty first label shows "OK"; an empty second label shows no second button.
    void show(const QString &title, const QString &message, const QString &firstLabel = QStringLiteral("OK"),
              const Value &firstCallback = Value(), const QString &secondLabel = QString(),
              const Value &secondCallback = Value());
};

} // namespace kestro
