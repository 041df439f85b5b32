#include "app/wirebytevalidator.h"

#include "protocol/printabletext.h"

namespace lanvor {

WireByteValidator::WireByteValidator(int widthBytes, ByteCount byteCount, QObject *parent)
    : QValidator(parent)
    , m_width(widthBytes)
    , m_byteCount(std::move(byteCount))
{}

void WireByteValidator::allowFor(const QString &text)
{
    m_allowance = m_byteCount(text);
}

QValidator::State WireByteValidator::validate(QString &input, int &pos) const
{
    // A control character typed or pasted is refused whole, the field left as it was.
    if (firstUnprintable(input))
        return Invalid;
    // What was just typed or pasted ends at the cursor: take characters back from there, whole
    // code points at a time, until the text fits.
    while (pos > 0 && m_byteCount(input) > allowance()) {
        int start = pos - 1;
        if (start > 0 && input.at(start).isLowSurrogate() && input.at(start - 1).isHighSurrogate())
            --start;
        input.remove(start, pos - start);
        pos = start;
    }
    return m_byteCount(input) <= allowance() ? Acceptable : Invalid;
}

} // namespace lanvor
