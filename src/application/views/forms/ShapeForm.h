#pragma once

#include "applib/application/views/modals/Modal.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

class EditorController;
class MobileList;
class TextField;

// The premade shapes of one package as a grid of tiles, three to a row, in a
// modal that slides up over the whole app. A tap on a tile answers
// "FormSelect" with the shape's name as value; the picker stays open, and
// its owner closes it after the answer (View::removeModal). Its Close button
// closes it with the status false.
//
// When the package's shapes cannot be fetched the grid stays empty under a
// tip that says so; an empty package is an empty grid without one.
class ShapeForm : public Modal {
public:
    static constexpr double COLUMNS_DIVISOR = 3.1;
    static constexpr double INSET_LEFT = 5;
    static constexpr double INSET_TOP = 25;
    static constexpr double INSET_TOP_IOS = 50;
    static constexpr double TIP_TEXT_SIZE = 30;
    static inline const QString FAILED_TIP = QStringLiteral("The shapes could not be loaded.\nClose and try again.");

    ShapeForm(EditorController *editor, QString packageID, QString packageName);
    ~ShapeForm() override;

    void buildView() override;
    void dispose() override;

    // Draws the selected look on the tile of every row of that name; sends nothing.
    void selectShape(const QString &name);
    // Answers "FormSelect" once for every row of that name.
    void chooseShape(const QString &name);

    const QString &packageID() const { return _packageID; }
    const QString &packageName() const { return _packageName; }
    MobileList *shapeList() const { return _shapeList.get(); }
    TextField *failedTip() const { return _failedTip.get(); }

private:
    void onShapes(const Value &result);
    void buildList(const Value &rows);
    void showFailedTip();
    void onIndexChange(int index);
    double listTop() const;

    QString _packageID;
    QString _packageName;
    std::shared_ptr<MobileList> _shapeList;
    std::shared_ptr<TextField> _failedTip;
    EventDispatcher::Token _indexToken = 0;
};

} // namespace kestro
