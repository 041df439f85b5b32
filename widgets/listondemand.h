#pragma once

// A pick list whose popup is built when it is first opened.

#include <QComboBox>

namespace lanvor {

// The toolkit builds a list's popup at every font change, a set font and one inherited alike,
// so a window of several lists built them all before its first paint. Until the popup exists,
// this list leaves it unbuilt: built later, the popup takes the list's font and colours then.
// Set the font before the list's size is first asked for: while the popup is unbuilt, a font
// change leaves the size the toolkit remembered.
class ListOnDemand : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void changeEvent(QEvent *event) override;
};

} // namespace lanvor
