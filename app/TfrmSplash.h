#pragma once

#include <QSplashScreen>

namespace vz {

// Shown while the database is opened and the parameters are read.
class TfrmSplash : public QSplashScreen {
    Q_OBJECT

public:
    TfrmSplash();
    static QPixmap picture();
};

} // namespace vz
