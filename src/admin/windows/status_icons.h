#pragma once
// The pictures of the projects window's status icons (drawn, not loaded):
// one per StatusIcon, and the mark drawn over a row whose index is not
// ready.
#include <QIcon>

#include "admin/logic/project_status.h"

namespace vorn::brennick {

QIcon StatusIconPicture(StatusIcon icon, bool indexOk);
// The client's window icon.
QIcon ClientIcon();

}  // namespace vorn::brennick
