#pragma once

#include "discovery/check/CheckState.h"

#include <QString>

namespace vz {

// What the update check needs of the main window.
class UpdateCheckView {
public:
    virtual ~UpdateCheckView() = default;

    // The error text of the current page (the run controller's ShowStageError).
    virtual void ShowStageError(bool show, const QString& text) = 0;
    virtual void setStartEnabled(bool enabled) = 0;
    virtual bool startEnabled() const = 0;
    // A row of lvUpdProgData with an empty Status.
    virtual void addUpdateListRow(const QString& name, const QString& version) = 0;
    virtual void repaintUpdateList() = 0;
    // imgInfo gets the hint and becomes visible; the task dialog gets the content.
    virtual void showInfoImage(const QString& hint, const QString& dialogContent) = 0;
    virtual bool trayIconVisible() const = 0;
    virtual void showTrayBalloon(const QString& text) = 0;
    virtual void btnStartClick() = 0;
    // After every reading of the description: when, what is installed, what is offered.
    virtual void showCheckState(const TCheckState& state) = 0;

protected:
    UpdateCheckView() = default;
    UpdateCheckView(const UpdateCheckView&) = default;
    UpdateCheckView& operator=(const UpdateCheckView&) = default;
};

} // namespace vz
