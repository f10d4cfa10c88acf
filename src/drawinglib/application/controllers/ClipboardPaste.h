#pragma once

#include <QStringList>

#include <memory>
#include <vector>

namespace kestro {

class Clipboard;
class Component;
class Story;

// One paste of the clipboard's content: the copies under new ids, laid out so
// that the set lands centred in the edited group with the components' offsets
// to each other kept, and the pictures they show, which the kest must list
// among its assets (the clipboard outlives a kest).
class ClipboardPaste {
public:
    // Reads the clipboard twice, its joint box, then its entries: each reading
    // turns it round, so the entries come in the order they were copied and
    // the clipboard is left as it was.
    explicit ClipboardPaste(Clipboard &clipboard);

    const std::vector<std::shared_ptr<Component>> &entries() const { return _entries; }
    // A copy of the entry with new ids for it and its descendants (premade
    // shapes named after their shape), placed in a group of that size.
    std::shared_ptr<Component> place(const Component &entry, double width, double height);
    // Adds each picture of the copies placed so far that the kest does not
    // list yet to its assets.
    void listPictures(Story &story) const;

private:
    std::vector<std::shared_ptr<Component>> _entries;
    double _minL;
    double _minT;
    double _maxR = 0;
    double _maxB = 0;
    QStringList _sources;
};

} // namespace kestro
