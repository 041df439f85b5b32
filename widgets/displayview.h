#pragma once

// A picture of one reader's display: the title area as its mode says, the installation location,
// the message and the last short message.

#include "protocol/readermodel.h"

#include <QWidget>

#include <optional>

namespace lanvor {

class DisplayView : public QWidget
{
    Q_OBJECT
public:
    explicit DisplayView(QWidget *parent = nullptr);

    // Where the title area puts the icon (drawn at iconScale times its size) and the text in
    // mode 2, at the view's present size.
    struct TitleLayout
    {
        QRect icon;
        int iconScale = 0;
        QRect text;
    };

    // Shows a copy of state; nullopt shows that nothing has been received yet.
    void setReader(const std::optional<ReaderKey> &key, const ReaderState &state = {});
    const std::optional<ReaderKey> &readerKey() const { return m_key; }
    const ReaderState &readerState() const { return m_state; }
    TitleLayout titleLayout() const;
    static QFont titleFont();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // "no title", "text title", "icon and text title", or what else the mode line carried.
    static QString modeText(const std::optional<int> &mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect titleArea() const;

    std::optional<ReaderKey> m_key;
    ReaderState m_state;
};

} // namespace lanvor
