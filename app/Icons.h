#pragma once

#include <QIcon>
#include <QPixmap>

namespace vz {

// The program's pictures, drawn at run time so that no binary artwork has to
// be kept in the repository.
namespace Icons {
QPixmap info(int size); // blue circle with a white "i"
QPixmap stop(int size); // red octagon with a white bar
QPixmap ok(int size); // green tick
QPixmap error(int size); // red circle with a white cross
QPixmap minimize(int size); // a bar on a dark square
QPixmap settings(int size); // a gear
QIcon application(); // the tray picture
QPixmap applicationPixmap(int size); // the tray picture at one size, also the desktop's icon
QIcon applicationPending(); // the tray picture while a delayed start is pending ("App1")
} // namespace Icons

} // namespace vz
