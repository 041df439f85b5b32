#pragma once

// What the icon button does with the file the operator chose, before anything is sent: an icon
// file is read as it always was; a picture is shown converted in the picture dialog first; any
// other file, and a picture that cannot be read, is refused with an error shown.

#include "app/services.h"
#include "protocol/titleicon.h"

#include <optional>

class QWidget;

namespace lanvor {

struct IconToSend
{
    // nullopt: the file cannot be opened, and the upload sends the mode line alone as always
    std::optional<TitleIcon> icon;
};

// nullopt when nothing is to be sent: the operator backed out, or the file is refused
// (shown through services.errors).
std::optional<IconToSend>
chooseTitleIcon(QWidget *parent, const QString &path, const WindowServices &services);

} // namespace lanvor
