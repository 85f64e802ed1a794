#pragma once
// The server's icon (tray, About box, windows), drawn rather than shipped.
#include <QIcon>

namespace vorn::desktop {
QIcon AppIcon();
}
