#pragma once

// The sentence that error boxes add below the designed error text: where, and what happened, in
// plain words and in the operator's language.

#include <QString>

namespace lanvor {

// errorText is one of the link's or the port conversion's texts; host and port are the ones the
// operator connected to (or tried to).
QString explainError(const QString &errorText, const QString &host, quint16 port);

} // namespace lanvor
