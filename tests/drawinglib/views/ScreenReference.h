#pragma once

#include "applib/ui/UiFixture.h"

#include "support/ReferenceImages.h"

#include <QDir>

namespace kestro {

// The whole app screen against its reference picture, kept at half size in
// the tests' data folder (the canvas tests' unless told), and written to the
// screenshots folder under the screenshot's name when KESTRO_WRITE_SCREENSHOTS
// names one.
inline void compareScreen(const UiFixture &f, const QString &screenshot, const QString &reference,
                          const QString &folder = QStringLiteral("drawinglib/views/data/"))
{
    const QImage full = f.shot(750, 1314);
    if (const QByteArray shots = qgetenv("KESTRO_WRITE_SCREENSHOTS"); !shots.isEmpty()) {
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(shots)));
        QVERIFY(full.save(QDir(QString::fromLocal8Bit(shots)).filePath(screenshot)));
    }
    const QImage shot = full.scaled(375, 657, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage kept =
        ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/") + folder + reference);
    QVERIFY(!kept.isNull());
    QVERIFY(ReferenceImages::differingPixels(shot, kept) < 300);
}

} // namespace kestro
