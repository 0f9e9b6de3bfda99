#include "app/TrayIcon.h"

namespace vz {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
{
}

TrayIcon::~TrayIcon() = default;

} // namespace vz
