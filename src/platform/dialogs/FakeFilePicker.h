#pragma once

#include "FilePicker.h"

namespace kestro {

// A file dialog for tests: it records what it was asked and keeps the answer.
class FakeFilePicker : public FilePicker {
public:
    QString title;
    QString filter;
    Chosen chosen;
    int opens = 0;

    void open(const QString &dialogTitle, const QString &filterName, const QStringList &patterns,
              Chosen onChosen) override
    {
        ++opens;
        title = dialogTitle;
        filter = filterName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        chosen = std::move(onChosen);
    }
    void choose(const QString &path)
    {
        if (Chosen answer = std::move(chosen))
            answer(path);
    }
};

} // namespace kestro
