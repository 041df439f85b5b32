#pragma once

// Holds a text edit to the width of its field on the wire, counted in bytes of the wire code page,
// so what the operator types is what reaches the reader. A character that would not fit whole is
// refused; a paste keeps as much of its beginning as fits. A control character is refused, and a
// paste that holds one.

#include <QValidator>

#include <functional>

namespace lanvor {

class WireByteValidator : public QValidator
{
    Q_OBJECT
public:
    using ByteCount = std::function<qsizetype(const QString &)>;

    WireByteValidator(int widthBytes, ByteCount byteCount, QObject *parent = nullptr);

    int widthBytes() const { return m_width; }
    // A longer text put in by the program stays whole; typing may shorten it but never lengthen
    // it again. Call before setting such a text, and after every edit.
    void allowFor(const QString &text);

    State validate(QString &input, int &pos) const override;

private:
    qsizetype allowance() const { return std::max<qsizetype>(m_width, m_allowance); }

    int m_width;
    ByteCount m_byteCount;
    qsizetype m_allowance = 0;
};

} // namespace lanvor
