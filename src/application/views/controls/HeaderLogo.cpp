/*
 * Shows the logo picture centred in a view's header bar, ignoring the mouse; a view without a
 * header gets none and addTo() returns null.
 */
#include "HeaderLogo.h"

#include "applib/application/views/View.h"
#include "applib/managers/Assets.h"

namespace kestro {

HeaderLogo::HeaderLogo()
{
    setName(QStringLiteral("HeaderLogo"));
    setMouseEnabled(false);
    setSize(WIDTH, HEIGHT);
    setSource(Assets::Instance().getAsset(QStringLiteral("HeaderLogo")));
}

std::shared_ptr<HeaderLogo> HeaderLogo::addTo(View &view)
{
    auto *header = view.header();
    if (!header)
        return nullptr;
    auto logo = std::make_shared<HeaderLogo>();
    // Dividing by 2.0 keeps the half: a bar height of 75 centres on 37.5.
    logo->setPosition(view.viewWidth() / 2 - WIDTH / 2, view.barHeight / 2.0 - HEIGHT / 2);
    header->addChild(logo);
    return logo;
}

} // namespace kestro
