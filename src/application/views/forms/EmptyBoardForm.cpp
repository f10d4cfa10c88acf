#include "EmptyBoardForm.h"

#include "application/controllers/MainController.h"
#include "application/views/controls/HeaderLogo.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/managers/Assets.h"

namespace kestro {

EmptyBoardForm::EmptyBoardForm(MainController *controller) : Form(controller)
{
    setName(QStringLiteral("StoriesForm"));
    modal = false;
}

void EmptyBoardForm::buildView()
{
    Form::buildView();
    graphics().clear();
    _board = std::make_shared<IconImage>();
    _board->setName(QStringLiteral("CorkBoard"));
    _board->setMouseEnabled(false);
    _board->setSize(viewWidth(), viewHeight());
    _board->setSource(Assets::Instance().getAsset(QStringLiteral("CorkBoard")));
    addChild(_board);
    buildHeader(QString());
    _logo = HeaderLogo::addTo(*this);
}

void EmptyBoardForm::refresh(const QString &storyID)
{
    _refreshedStoryID = storyID;
}

void EmptyBoardForm::onKeyDown(KeyboardEvent &)
{
}

} // namespace kestro
