#pragma once

// A site sheet to start from: the header in the operator's language and three example doors,
// one per title mode, whose notes say what the cells mean.

#include <QByteArray>

namespace lanvor {

// UTF-8 with a BOM, so that a spreadsheet opens it as it is; languageIndex as the captions
// number them (0 English, 1 Simplified, 2 Traditional Chinese).
QByteArray siteTemplate(int languageIndex);

} // namespace lanvor
